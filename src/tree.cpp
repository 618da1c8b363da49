// Height-balanced binary search tree over caller-allocated nodes.

#include "internal/tree_node.h"

#include "ekutil/mem.h"

namespace {

using Compare = int (*)(const void *, const void *);

void *find(const EKTreeNode *node, const void *key, Compare cmp, void **neighbours)
{
    while (node) {
        const int v = cmp(key, node->item);
        if (v == 0) {
            if (neighbours) {
                // The closest items on either side are the extremes of the
                // two subtrees, found by searching each for the key.
                find(node->links[0], key, cmp, neighbours);
                find(node->links[1], key, cmp, neighbours);
            }
            return node->item;
        }
        const int side = v > 0;
        if (neighbours)
            neighbours[side ^ 1] = node->item;
        node = node->links[side];
    }
    return nullptr;
}

// Restores the balance of *subtree after its side `heavy` got one level
// deeper than the other (balance +-2); rotates at most once.
void rotate(EKTreeNode **subtree, int heavy)
{
    EKTreeNode *t = *subtree;
    EKTreeNode *c = t->links[heavy];
    const int light = heavy ^ 1;
    if (2 * c->balance == -t->balance) {
        // c leans away from t's heavy side: its inner child g becomes the root.
        EKTreeNode *g = c->links[light];
        c->links[light] = g->links[heavy];
        g->links[heavy] = c;
        t->links[heavy] = g->links[light];
        g->links[light] = t;
        *subtree = g;
        g->links[0]->balance = g->balance > 0 ? -1 : 0;
        g->links[1]->balance = g->balance < 0 ? 1 : 0;
        g->balance = 0;
    } else {
        t->links[heavy] = c->links[light];
        c->links[light] = t;
        *subtree = c;
        if (c->balance)
            t->balance = 0;
        else
            t->balance /= 2;
        c->balance = -t->balance;
    }
}

// Insertion (*spare not null) or removal (*spare null) of key below *subtree.
// Returns the caller-visible result; *changed tells whether the subtree's
// height changed, so that the parent rebalances. The recursion follows one
// path from the root, so its depth is the tree's height: logarithmic in the
// number of nodes.
void *insert(EKTreeNode **subtree, void *key, Compare cmp, EKTreeNode **spare, bool *changed)
{
    EKTreeNode *t = *subtree;
    if (!t) {
        *subtree = *spare;
        EKTreeNode *node = *spare;
        *spare = nullptr;
        if (!node) {
            *changed = false;
            return key;  // removal of an absent item
        }
        node->item = key;
        *changed = true;
        return nullptr;
    }

    int v = cmp(t->item, key);
    if (v == 0) {
        if (*spare) {
            *changed = false;
            return t->item;
        }
        if (!t->links[0] && !t->links[1]) {
            *spare = t;
            *subtree = nullptr;
            *changed = true;
            return nullptr;
        }
        // An inner node keeps its place and takes the nearest item from its
        // deeper-or-only side; that item's node is removed instead.
        const int side = t->links[0] ? 0 : 1;
        void *neighbours[2] = {nullptr, nullptr};
        find(t->links[side], key, cmp, neighbours);
        key = t->item = neighbours[side];
        v = -side;
    }

    const int d = v < 0;
    void *result = insert(&t->links[d], key, cmp, spare, changed);
    if (!*changed)
        return result;

    // A removal leaves a node in *spare; an insertion has consumed it.
    const bool removing = *spare != nullptr;
    const int heavy = d ^ static_cast<int>(removing);
    t->balance += 2 * heavy - 1;
    if (t->balance == 2 || t->balance == -2)
        rotate(subtree, heavy);

    const EKTreeNode *n = *subtree;
    *changed = removing ? n->balance == 0 : n->balance != 0;
    return *changed ? nullptr : key;
}

void destroy(EKTreeNode *node)
{
    while (node) {
        destroy(node->links[0]);
        EKTreeNode *right = node->links[1];
        ek_free(node);
        node = right;
    }
}

void enumerate(EKTreeNode *node, void *opaque, int (*range)(void *, void *), int (*visit)(void *, void *))
{
    while (node) {
        const int v = range ? range(opaque, node->item) : 0;
        if (v < 0) {
            node = node->links[1];
            continue;
        }
        enumerate(node->links[0], opaque, range, visit);
        if (v > 0)
            return;
        visit(opaque, node->item);
        node = node->links[1];
    }
}

}  // namespace

extern "C" {

const int32_t ek_tree_node_size = sizeof(EKTreeNode);

EK_API void *ek_tree_find(const EKTreeNode *root, const void *key, int (*cmp)(const void *key, const void *item),
                          void *neighbours[2])
{
    return find(root, key, cmp, neighbours);
}

EK_API void *ek_tree_insert(EKTreeNode **root_ptr, void *key, int (*cmp)(const void *item, const void *key),
                            EKTreeNode **spare)
{
    bool changed = false;
    return insert(root_ptr, key, cmp, spare, &changed);
}

EK_API void ek_tree_destroy(EKTreeNode *root)
{
    destroy(root);
}

EK_API void ek_tree_enumerate(EKTreeNode *root, void *opaque, int (*range)(void *opaque, void *item),
                              int (*visit)(void *opaque, void *item))
{
    enumerate(root, opaque, range, visit);
}

}  // extern "C"
