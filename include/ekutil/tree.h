/**
 * @file
 * An ordered set of caller items in a height-balanced binary search tree.
 *
 * The caller owns the items and allocates the nodes: an insertion consumes a
 * zero-filled spare node (for example ek_mallocz(ek_tree_node_size)) and a
 * removal hands one back, so neither allocates nor fails. A tree is a
 * pointer to its root node, null when empty.
 *
 * Threads: distinct trees may be used concurrently; one tree needs the caller's
 * own exclusion whenever any thread inserts or removes.
 */
#ifndef EKUTIL_TREE_H
#define EKUTIL_TREE_H

#include <stdint.h>
#include "attributes.h"

/** A node of a tree; its layout is private. */
typedef struct EKTreeNode EKTreeNode;

EK_BEGIN_DECLS

/** The size of a node in bytes. */
EK_API extern const int32_t ek_tree_node_size;

/** Finds the item equal to key; cmp is called as (key, tree item). When
 * neighbours is not null, neighbours[0] receives the largest item below key
 * and neighbours[1] the smallest above it where such items exist (entries
 * without one keep what the caller stored). Returns the item or null. */
EK_API void *ek_tree_find(const EKTreeNode *root, const void *key, int (*cmp)(const void *key, const void *item),
                          void *neighbours[2]);

/** Inserts or removes key; cmp is called as (tree item, key).
 * Insert (*spare points to a zero-filled node): if an equal item is present
 * it is returned and *spare is left alone; otherwise the node is linked in
 * holding key and *spare becomes null.
 * Remove (*spare null): if an equal item is present, one node is unlinked
 * and stored in *spare with null links and balance 0, ready to be reused as a
 * spare (not necessarily the node that held the item; its item field is not
 * meaningful); otherwise nothing changes.
 * Tell the outcomes apart by *spare: the result is key or null otherwise. */
EK_API void *ek_tree_insert(EKTreeNode **root_ptr, void *key, int (*cmp)(const void *item, const void *key),
                            EKTreeNode **spare);

/** Releases every node with ek_free(); the items are not touched. */
EK_API void ek_tree_destroy(EKTreeNode *root);

/** Calls visit(opaque, item) in increasing order. With range, only items for
 * which range(opaque, item) is 0 are visited; range must be negative below
 * and positive above one contiguous run of the order. */
EK_API void ek_tree_enumerate(EKTreeNode *root, void *opaque, int (*range)(void *opaque, void *item),
                              int (*visit)(void *opaque, void *item));

EK_END_DECLS

#endif /* EKUTIL_TREE_H */
