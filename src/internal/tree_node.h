// The layout of a tree node; public callers see only its size.
#pragma once

#include <cstdint>

#include "ekutil/tree.h"

struct EKTreeNode {
    EKTreeNode *links[2];  // [0]: smaller items, [1]: larger items
    void *item;
    // Height of links[1] minus height of links[0]: -1, 0 or +1 between
    // operations, +-2 only while a subtree is being rebalanced.
    int32_t balance;
};
