// The balanced tree against an ordered set over random operations, with the
// balance invariant checked throughout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <map>
#include <set>
#include <vector>

#include "ekutil/mem.h"
#include "ekutil/tree.h"
#include "internal/tree_node.h"

namespace {

// Items are small integers stored in the pointers themselves.
void *item(intptr_t v)
{
    return reinterpret_cast<void *>(v);
}

// Null reads back as 0, so a failed lookup compares as 0 below; the random tests draw keys from 1
// up to keep the two apart.
intptr_t value(const void *p)
{
    return reinterpret_cast<intptr_t>(p);
}

// Yields 1, 0 or -1 from two comparisons; a difference of two intptr_t values could lose its sign
// when narrowed to int.
int compare(const void *a, const void *b)
{
    return (value(a) > value(b)) - (value(a) < value(b));
}

// A zeroed node is a leaf with null links and balance 0, the state an insertion relies on. It
// comes from the library's allocator because ek_tree_destroy or ek_free releases it later.
EKTreeNode *new_node()
{
    return static_cast<EKTreeNode *>(ek_mallocz(static_cast<uint32_t>(ek_tree_node_size)));
}

// The height of a subtree; fails the test where a balance field is wrong.
int checked_height(const EKTreeNode *node, int *count)
{
    if (!node)
        return 0;
    ++*count;
    const int left = checked_height(node->links[0], count);
    const int right = checked_height(node->links[1], count);
    // balance is right height minus left height: a left subtree of height 1 beside a right one of
    // height 2 needs +1. EXPECT is used because ASSERT needs a function returning void.
    EXPECT_EQ(node->balance, right - left);
    EXPECT_LE(std::abs(right - left), 1);
    if (node->links[0]) {
        EXPECT_LT(compare(node->links[0]->item, node->item), 0);
    }
    if (node->links[1]) {
        EXPECT_GT(compare(node->links[1]->item, node->item), 0);
    }
    return 1 + std::max(left, right);
}

int collect(void *opaque, void *elem)
{
    static_cast<std::vector<intptr_t> *>(opaque)->push_back(value(elem));
    return 0;
}

std::vector<intptr_t> in_order(EKTreeNode *root)
{
    std::vector<intptr_t> items;
    ek_tree_enumerate(root, &items, nullptr, collect);
    return items;
}

TEST(Tree, RandomInsertionsAndRemovalsMatchAnOrderedSet)
{
    std::mt19937 rng(7);
    EKTreeNode *root = nullptr;
    EKTreeNode *spare = nullptr;
    std::set<intptr_t> model;
    for (int op = 0; op < 30000; ++op) {
        const intptr_t key = 1 + static_cast<intptr_t>(rng() % 2000);
        if (rng() % 3) {
            // A duplicate leaves the spare unused, so it is kept across operations and a new node
            // is made once the tree has taken the last one.
            if (!spare)
                spare = new_node();
            void *result = ek_tree_insert(&root, item(key), compare, &spare);
            if (model.count(key)) {
                ASSERT_NE(spare, nullptr);  // the caller keeps the node
                ASSERT_EQ(value(result), key);
            } else {
                ASSERT_EQ(spare, nullptr);
                model.insert(key);
            }
        } else {
            // The same call removes when the node pointer it is given is null, and stores the
            // unlinked node there.
            EKTreeNode *handed_back = nullptr;
            ek_tree_insert(&root, item(key), compare, &handed_back);
            if (model.erase(key)) {
                ASSERT_NE(handed_back, nullptr);
                EXPECT_EQ(handed_back->links[0], nullptr);
                EXPECT_EQ(handed_back->links[1], nullptr);
                EXPECT_EQ(handed_back->balance, 0);
                // At most one spare is held. The removed node can become it because its links and
                // balance were just checked to be zero.
                if (spare)
                    ek_free(handed_back);
                else
                    spare = handed_back;
            } else {
                ASSERT_EQ(handed_back, nullptr);
            }
        }
        ASSERT_EQ(value(ek_tree_find(root, item(key), compare, nullptr)), model.count(key) ? key : 0);
        // The full walk takes time proportional to the tree, so it runs 60 times in the 30000
        // operations.
        if (op % 500 == 0) {
            int count = 0;
            const int height = checked_height(root, &count);
            ASSERT_EQ(count, static_cast<int>(model.size()));
            // A height-balanced tree of n nodes is below 1.45 log2(n + 2).
            ASSERT_LT(height, 1.45 * std::log2(static_cast<double>(count) + 2));
            ASSERT_EQ(in_order(root), std::vector<intptr_t>(model.begin(), model.end()));
        }
    }
    ek_tree_destroy(root);
    ek_free(spare);
}

TEST(Tree, AscendingInsertionsGiveAPerfectTree)
{
    EKTreeNode *root = nullptr;
    for (intptr_t v = 1; v <= 7; ++v) {
        EKTreeNode *spare = new_node();
        ek_tree_insert(&root, item(v), compare, &spare);
        ASSERT_EQ(spare, nullptr);
    }
    int count = 0;
    // Seven nodes fill three levels. The keys 3, 5, 6 and 7 each trigger a rotation, and the one
    // for 6 lifts 4 to the root.
    EXPECT_EQ(checked_height(root, &count), 3);
    EXPECT_EQ(value(root->item), 4);
    for (const EKTreeNode *n : {root, root->links[0], root->links[1], root->links[0]->links[0]})
        EXPECT_EQ(n->balance, 0);

    // A duplicate comes back with the spare untouched.
    EKTreeNode *spare = new_node();
    EXPECT_EQ(value(ek_tree_insert(&root, item(5), compare, &spare)), 5);
    EXPECT_NE(spare, nullptr);
    ek_free(spare);
    ek_tree_destroy(root);
}

TEST(Tree, RemovingAbsentItemsAndTheLastNode)
{
    EKTreeNode *root = nullptr;
    EKTreeNode *node = new_node();
    ek_tree_insert(&root, item(10), compare, &node);
    EKTreeNode *handed_back = nullptr;
    EXPECT_EQ(value(ek_tree_insert(&root, item(11), compare, &handed_back)), 11);
    EXPECT_EQ(handed_back, nullptr);
    ek_tree_insert(&root, item(10), compare, &handed_back);
    EXPECT_NE(handed_back, nullptr);
    EXPECT_EQ(root, nullptr);
    ek_free(handed_back);
}

// Tells where an item lies against the range 3 to 5: negative below, 0 inside, positive above.
int accept_3_to_5(void *, void *elem)
{
    return value(elem) < 3 ? -1 : value(elem) > 5 ? 1 : 0;
}

TEST(Tree, NeighboursAndRanges)
{
    EKTreeNode *root = nullptr;
    for (intptr_t v : {10, 20, 30, 40, 50, 60, 70}) {
        EKTreeNode *spare = new_node();
        ek_tree_insert(&root, item(v), compare, &spare);
    }
    // item(-1) marks a slot the search has not written, distinct from null and from the stored
    // keys. The search for 5 must leave it in slot 0, as no smaller key exists.
    void *neighbours[2] = {item(-1), item(-1)};
    EXPECT_EQ(ek_tree_find(root, item(35), compare, neighbours), nullptr);
    EXPECT_EQ(value(neighbours[0]), 30);
    EXPECT_EQ(value(neighbours[1]), 40);

    neighbours[0] = neighbours[1] = item(-1);
    EXPECT_EQ(ek_tree_find(root, item(5), compare, neighbours), nullptr);
    EXPECT_EQ(value(neighbours[0]), -1);
    EXPECT_EQ(value(neighbours[1]), 10);

    neighbours[0] = neighbours[1] = item(-1);
    EXPECT_EQ(value(ek_tree_find(root, item(40), compare, neighbours)), 40);
    EXPECT_EQ(value(neighbours[0]), 30);
    EXPECT_EQ(value(neighbours[1]), 50);
    ek_tree_destroy(root);

    root = nullptr;
    for (intptr_t v = 1; v <= 7; ++v) {
        EKTreeNode *spare = new_node();
        ek_tree_insert(&root, item(v), compare, &spare);
    }
    std::vector<intptr_t> visited;
    ek_tree_enumerate(root, &visited, accept_3_to_5, collect);
    EXPECT_EQ(visited, (std::vector<intptr_t>{3, 4, 5}));
    ek_tree_destroy(root);
}

// ---------------------------------------------------------------- against the recursive rules

// Insertion and removal written as the recursive rules read, on nodes of
// its own: the library's results, handed-back nodes and tree shapes must
// follow them exactly, quirks included (which node comes back, and which
// key a removal that replaced an inner item reports).
namespace reference {

struct Node {
    Node *links[2] = {nullptr, nullptr};
    void *item = nullptr;
    int balance = 0;
};

// Each item passed on the way down becomes a bound: slot 0 takes a smaller item, slot 1 a larger
// one, and deeper items overwrite them with closer ones. In the tree of 10 to 70, a search for 35
// passes 40, 20 and 30 and ends with 30 and 40.
void *find(Node *node, void *key, void **neighbours)
{
    while (node) {
        const int v = compare(key, node->item);
        if (v == 0) {
            // After a hit, searching the left subtree for key ends with its largest item in slot
            // 0, and searching the right one with its smallest in slot 1.
            if (neighbours) {
                find(node->links[0], key, neighbours);
                find(node->links[1], key, neighbours);
            }
            return node->item;
        }
        if (neighbours)
            neighbours[v < 0] = node->item;
        node = node->links[v > 0];
    }
    return nullptr;
}

// A non-null *next asks for insertion, null for removal. Within the recursion a null result says
// that the height of the subtree at *tp changed, a non-null one that the levels above need no
// rebalancing; key must therefore not be null.
void *insert(Node **tp, void *key, Node **next)
{
    Node *t = *tp;
    if (t) {
        int v = compare(t->item, key);
        if (!v) {
            if (*next)
                return t->item;
            // An inner node stays in place: it takes the largest item of its left subtree, or the
            // smallest of the right one when there is no left, and the recursion then removes that
            // item below. v = -i steers it: 0 goes to links[0], -1 to links[1].
            if (t->links[0] || t->links[1]) {
                const int i = !t->links[0];
                void *n[2] = {nullptr, nullptr};
                find(t->links[i], key, n);
                key = t->item = n[i];
                v = -i;
            } else {
                *next = t;
                *tp = nullptr;
                return nullptr;
            }
        }
        // The stored item is compare's first argument here, so a negative v means a larger key,
        // and the sign bit picks links[1].
        void *ret = insert(&t->links[v >> 31 & 1], key, next);
        if (!ret) {
            // i is the side that became heavier: the one descended into after an insertion, when
            // *next is null again, and the other one after a removal, when *next holds the node.
            // The balance moves by +1 for right and -1 for left.
            const int i = (v >> 31 ^ !!*next) & 1;
            t->balance += 2 * i - 1;
            if (t->balance == 2 || t->balance == -2) {
                Node *c = t->links[i];
                // The heavy child leans the other way, as with t at 2 and c at -1. A single
                // rotation would not level this, so the inner grandchild g rises above both.
                if (2 * c->balance == -t->balance) {
                    Node *g = c->links[i ^ 1];
                    c->links[i ^ 1] = g->links[i];
                    g->links[i] = c;
                    t->links[i] = g->links[i ^ 1];
                    g->links[i ^ 1] = t;
                    *tp = g;
                    // With g->balance at 1 its left subtree was the shorter one; the node now on
                    // the left has received it as its right subtree and so ends at -1.
                    g->links[0]->balance = g->balance > 0 ? -1 : 0;
                    g->links[1]->balance = g->balance < 0 ? 1 : 0;
                    g->balance = 0;
                } else {
                    t->links[i] = c->links[i ^ 1];
                    c->links[i ^ 1] = t;
                    *tp = c;
                    // After a removal c may be level. The subtree then keeps its height and t half
                    // its lean: 2 becomes 1 and c gets -1. Otherwise both end at 0.
                    t->balance = c->balance ? 0 : t->balance / 2;
                    c->balance = -t->balance;
                }
            }
            // A rotation may have put another node at *tp. An insertion made the subtree taller if
            // the balance there is nonzero; a removal made it shorter if the balance is 0.
            t = *tp;
            const bool removing = *next != nullptr;
            return removing == !t->balance ? nullptr : key;
        }
        return ret;
    }
    *tp = *next;
    *next = nullptr;
    // Reached at an empty link. Without a node in *next a removal found nothing, and the returned
    // key keeps the balances on the way up unchanged.
    if (*tp) {
        (*tp)->item = key;
        return nullptr;
    }
    return key;
}

}  // namespace reference

// Pre-order items and balances of both trees, with the library's nodes
// mapped to the reference's.
void expect_same_shape(const EKTreeNode *node, const reference::Node *ref,
                       const std::map<const EKTreeNode *, const reference::Node *> &pairs)
{
    ASSERT_EQ(node == nullptr, ref == nullptr);
    if (!node)
        return;
    ASSERT_EQ(node->item, ref->item);
    ASSERT_EQ(node->balance, ref->balance);
    // Equal items are not enough: the node at this place must also be the partner of the
    // reference's node.
    ASSERT_EQ(pairs.at(node), ref);
    expect_same_shape(node->links[0], ref->links[0], pairs);
    expect_same_shape(node->links[1], ref->links[1], pairs);
}

TEST(Tree, FollowsTheRecursiveRulesExactly)
{
    std::mt19937 rng(19);
    EKTreeNode *root = nullptr;
    reference::Node *ref_root = nullptr;
    std::map<const EKTreeNode *, const reference::Node *> pairs;
    std::vector<std::pair<EKTreeNode *, reference::Node *>> free_nodes;
    for (int op = 0; op < 40000; ++op) {
        // Small key ranges make removals of inner nodes and misses common;
        // the smallest empties the tree again and again.
        const intptr_t key = 1 + static_cast<intptr_t>(rng() % (op < 20000 ? 300 : op < 35000 ? 40 : 3));
        EKTreeNode *spare = nullptr;
        reference::Node *ref_spare = nullptr;
        if (rng() % 2) {
            if (free_nodes.empty())
                free_nodes.push_back({new_node(), new reference::Node});
            std::tie(spare, ref_spare) = free_nodes.back();
            free_nodes.pop_back();
            pairs[spare] = ref_spare;
        }
        // Recorded before the call, which sets spare to null when it takes the node.
        const bool inserting = spare != nullptr;
        void *const result = ek_tree_insert(&root, item(key), compare, &spare);
        void *const expected = reference::insert(&ref_root, item(key), &ref_spare);
        ASSERT_EQ(result, expected) << op;
        ASSERT_EQ(spare == nullptr, ref_spare == nullptr) << op;
        if (spare) {
            // A duplicate leaves the spare with the caller; a removal hands
            // back the node the rules hand back, as a clean leaf.
            ASSERT_EQ(pairs.at(spare), ref_spare) << op;
            if (!inserting) {
                ASSERT_EQ(spare->links[0], nullptr);
                ASSERT_EQ(spare->links[1], nullptr);
                ASSERT_EQ(spare->balance, 0);
            }
            free_nodes.push_back({spare, ref_spare});
        }
        if (op % 97 == 0)
            expect_same_shape(root, ref_root, pairs);
    }
    expect_same_shape(root, ref_root, pairs);
    for (auto [node, ref] : free_nodes) {
        ek_free(node);
        delete ref;
    }
    std::vector<reference::Node *> pending{ref_root};
    while (!pending.empty()) {
        reference::Node *n = pending.back();
        pending.pop_back();
        if (n) {
            pending.push_back(n->links[0]);
            pending.push_back(n->links[1]);
            delete n;
        }
    }
    ek_tree_destroy(root);
}

// Spares that were not zeroed damage the balance so that no rotation ever
// happens: ascending keys then make a chain far deeper than any balanced
// tree. The calls stay within their memory and keep the order.
TEST(Tree, DamagedSparesMakeADeepChainThatStillWorks)
{
    constexpr intptr_t n = 3000;
    EKTreeNode *root = nullptr;
    for (intptr_t v = 1; v <= n; ++v) {
        EKTreeNode *spare = new_node();
        // By the rules above, each later key adds 1 to the balances along the right edge. The
        // first node climbs from 1000 to 3999 and never meets the 2 or -2 that starts a rotation.
        spare->balance = 1000;
        ek_tree_insert(&root, item(v), compare, &spare);
        ASSERT_EQ(spare, nullptr);
    }
    for (intptr_t v = 1; v <= n; v += 7)
        ASSERT_EQ(value(ek_tree_find(root, item(v), compare, nullptr)), v);
    std::vector<intptr_t> expected;
    for (intptr_t v = 1; v <= n; ++v)
        expected.push_back(v);
    EXPECT_EQ(in_order(root), expected);
    // Removing from the deep end walks the whole chain back up.
    EKTreeNode *handed_back = nullptr;
    ek_tree_insert(&root, item(n), compare, &handed_back);
    ASSERT_NE(handed_back, nullptr);
    ek_free(handed_back);
    EXPECT_EQ(ek_tree_find(root, item(n), compare, nullptr), nullptr);
    ek_tree_destroy(root);
}

}  // namespace
