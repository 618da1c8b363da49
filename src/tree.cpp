// Height-balanced binary search tree over caller-allocated nodes.

#include "internal/tree_node.h"

#include "ekutil/mem.h"

namespace {

using Compare = int (*)(const void *, const void *);

void *find(const EKTreeNode *node, const void *key, Compare cmp, void **neighbours)
{
    if (!neighbours) {
        // A branch rather than a computed index: with the branch predicted,
        // the next node is loaded while the comparison still runs.
        while (node) {
            const int v = cmp(key, node->item);
            if (v == 0)
                return node->item;
            if (v > 0)
                node = node->links[1];
            else
                node = node->links[0];
        }
        return nullptr;
    }
    while (node) {
        const int v = cmp(key, node->item);
        if (v == 0) {
            // The closest items on either side are the extremes of the two
            // subtrees, found by searching each for the key.
            find(node->links[0], key, cmp, neighbours);
            find(node->links[1], key, cmp, neighbours);
            return node->item;
        }
        const int side = v > 0;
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

// After the subtree on side d of *subtree changed height (grew during an
// insertion, shrank during a removal): updates the balance, rotates when it
// reaches +-2, and tells whether *subtree's own height changed. Returns the
// caller-visible result of a level where the change stops: key, or null.
void *rebalance(EKTreeNode **subtree, int d, void *key, EKTreeNode **spare, bool *changed)
{
    // A removal leaves a node in *spare; an insertion has consumed it.
    const bool removing = *spare != nullptr;
    const int heavy = d ^ static_cast<int>(removing);
    EKTreeNode *t = *subtree;
    t->balance += 2 * heavy - 1;
    if (t->balance == 2 || t->balance == -2)
        rotate(subtree, heavy);

    const EKTreeNode *n = *subtree;
    *changed = removing ? n->balance == 0 : n->balance != 0;
    return *changed ? nullptr : key;
}

// A tree kept by these functions is less than 93 levels high, even with
// 2^64 nodes. Only nodes damaged by a caller (a spare that was not zeroed)
// can make a deeper one; the path then keeps its deepest levels, and the
// balance of the levels above them is left as it was.
constexpr unsigned max_path = 128;

// Insertion (*spare not null) or removal (*spare null) of key. The way down
// is recorded; on the way back up every level whose subtree changed height
// rebalances, until one does not change: its result is the caller's. No
// recursion, so a hostile tree cannot exhaust the stack.
void *insert(EKTreeNode **root, void *key, Compare cmp, EKTreeNode **spare)
{
    // The links followed from the root, with the key each level looked for
    // (an inner node whose item is replaced hands the replacing item down).
    // The side taken at a level is told by the next entry.
    struct Level {
        EKTreeNode **subtree;
        void *key;
    };
    Level path[max_path];
    unsigned depth = 0;
    bool changed;
    void *result;
    EKTreeNode **subtree = root;
    // Below an inner node whose item was replaced, the way to the
    // replacing item's node is known: always towards this side (-1: not
    // there yet). Every item of that subtree orders on one side of the key,
    // so the comparisons are not needed.
    int extreme_side = -1;
    for (;;) {
        EKTreeNode *t = *subtree;
        if (!t) {
            EKTreeNode *node = *spare;
            *subtree = node;
            *spare = nullptr;
            if (!node) {
                changed = false;
                result = key;  // removal of an absent item
            } else {
                node->item = key;
                changed = true;
                result = nullptr;
            }
            break;
        }
        const int v = extreme_side < 0 ? cmp(t->item, key) : t->links[extreme_side] ? 1 - 2 * extreme_side : 0;
        // A branch rather than a computed index, as in find().
        if (v < 0) {
            path[depth++ % max_path] = {subtree, key};
            subtree = &t->links[1];
        } else if (v > 0) {
            path[depth++ % max_path] = {subtree, key};
            subtree = &t->links[0];
        } else if (*spare) {
            return t->item;  // already present: the caller keeps the spare
        } else if (!t->links[0] && !t->links[1]) {
            *spare = t;
            *subtree = nullptr;
            changed = true;
            result = nullptr;
            break;
        } else {
            // An inner node keeps its place and takes the nearest item from
            // its deeper-or-only side (the extreme of that subtree); that
            // item's node is removed instead.
            const int side = t->links[0] ? 0 : 1;
            extreme_side = side ^ 1;
            const EKTreeNode *nearest = t->links[side];
            while (nearest->links[extreme_side])
                nearest = nearest->links[extreme_side];
            key = t->item = nearest->item;
            path[depth++ % max_path] = {subtree, key};
            subtree = &t->links[side];
        }
    }
    for (unsigned levels = 0; changed && depth > 0 && levels < max_path; ++levels) {
        EKTreeNode **child = subtree;
        const Level &level = path[--depth % max_path];
        subtree = level.subtree;
        const int d = child == &(*subtree)->links[1];
        result = rebalance(subtree, d, level.key, spare, &changed);
    }
    return result;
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

EK_API extern const int32_t ek_tree_node_size = sizeof(EKTreeNode);

EK_API void *ek_tree_find(const EKTreeNode *root, const void *key, int (*cmp)(const void *key, const void *item),
                          void *neighbours[2])
{
    return find(root, key, cmp, neighbours);
}

EK_API void *ek_tree_insert(EKTreeNode **root_ptr, void *key, int (*cmp)(const void *item, const void *key),
                            EKTreeNode **spare)
{
    // The first insertion and the last removal need neither the recorded
    // path nor its frame.
    EKTreeNode *root = *root_ptr;
    if (!root) {
        *root_ptr = *spare;
        *spare = nullptr;
        if (!*root_ptr)
            return key;
        (*root_ptr)->item = key;
        return nullptr;
    }
    if (!*spare && !root->links[0] && !root->links[1]) {
        if (cmp(root->item, key) != 0)
            return key;
        *spare = root;
        *root_ptr = nullptr;
        return nullptr;
    }
    return insert(root_ptr, key, cmp, spare);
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
