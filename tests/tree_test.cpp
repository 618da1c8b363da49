// The balanced tree against an ordered set over random operations, with the
// balance invariant checked throughout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <random>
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

intptr_t value(const void *p)
{
    return reinterpret_cast<intptr_t>(p);
}

int compare(const void *a, const void *b)
{
    return (value(a) > value(b)) - (value(a) < value(b));
}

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
            EKTreeNode *handed_back = nullptr;
            ek_tree_insert(&root, item(key), compare, &handed_back);
            if (model.erase(key)) {
                ASSERT_NE(handed_back, nullptr);
                EXPECT_EQ(handed_back->links[0], nullptr);
                EXPECT_EQ(handed_back->links[1], nullptr);
                EXPECT_EQ(handed_back->balance, 0);
                if (spare)
                    ek_free(handed_back);
                else
                    spare = handed_back;
            } else {
                ASSERT_EQ(handed_back, nullptr);
            }
        }
        ASSERT_EQ(value(ek_tree_find(root, item(key), compare, nullptr)), model.count(key) ? key : 0);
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

}  // namespace
