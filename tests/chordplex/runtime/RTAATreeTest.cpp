/*
 * Checks an intrusive AA tree, where a node without a right child uses its right link as a thread
 * to the next node in key order. Tests insert and remove nodes, then let checkInvariants walk the
 * real child links, or let forwardKeys and backwardKeys use the tree's own iteration. The tree
 * hands back the very pointers it was given, so the tests own the nodes and must neither move nor
 * free one while it is linked. In the random test a std::map holds the nodes and serves as the
 * reference.
 */
#include "chordplex/runtime/RTAATree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

struct Node : CPG::CRTAATreeLinks<Node>
{
    explicit Node (std::uint32_t k) : key (k) {}
    std::uint32_t GetAATreeKey() const { return key; }
    std::uint32_t key;
};

using Tree = CPG::CRTAATree<std::uint32_t, Node>;

// Walks the tree by its real child links and checks order, the AA levels and
// that every thread points at the in-order successor. Returns "" when sound.
std::string checkInvariants (const Tree& tree)
{
    std::vector<const Node*> order;
    std::string fault;

    struct Walker
    {
        std::vector<const Node*>& order;
        std::string& fault;
        int depth = 0;

        // In-order walk: left subtree, node, right subtree, so order ends up sorted if the tree
        // is. Once a fault is set, deeper calls return at once; when one node breaks several
        // rules, the last check that fails gives the text.
        void walk (const Node* node, int depthHere)
        {
            if (node == nullptr || ! fault.empty())
                return;
            // Also stops the recursion if broken links form a cycle. A tree whose root has level L
            // holds at least 2^L - 1 nodes and has paths of at most 2L nodes, so 65535 nodes mean
            // level 16 and 32 nodes at most.
            if (depthHere > 33)
            {
                fault = "path longer than 33 nodes";
                return;
            }
            const Node* left = node->m_AALeft;
            const Node* right = Tree::RightChild (node);
            const int level = Tree::Level (node);
            if (level < 1)
                fault = "level 0 in tree";
            // For a level 1 node this asks for a left child of level 0, which the walk then
            // rejects, so level 1 nodes can have no left child.
            if (left != nullptr && Tree::Level (left) != level - 1)
                fault = "left child level not one below parent";
            if (right != nullptr && Tree::Level (right) != level && Tree::Level (right) != level - 1)
                fault = "right child level wrong";
            // A right child may share its parent's level, but the right grandchild must then be
            // lower: levels 2, 2, 1 pass and 2, 2, 2 fail.
            if (right != nullptr && Tree::RightChild (right) != nullptr &&
                Tree::Level (Tree::RightChild (right)) >= level)
                fault = "two horizontal links in a row";
            if ((left == nullptr || right == nullptr) && level != 1)
                fault = "node missing a child is above level 1";
            walk (left, depthHere + 1);
            order.push_back (node);
            walk (right, depthHere + 1);
        }
    } walker{order, fault};

    walker.walk (tree.GetRoot(), 1);
    if (! fault.empty())
        return fault;
    // Catches a node that was counted but lost from the links, or unlinked without being counted
    // off.
    if (order.size() != tree.GetCount())
        return "count differs from the nodes reachable";
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        if (i > 0 && order[i - 1]->key >= order[i]->key)
            return "keys not strictly increasing";
        // The last node has no successor, so its thread must be null.
        const Node* successor = i + 1 < order.size() ? order[i + 1] : nullptr;
        if (Tree::RightChild (order[i]) == nullptr && order[i]->m_AARight != successor)
            return "thread of " + std::to_string (order[i]->key) + " does not point at its successor";
    }
    return "";
}

std::vector<std::uint32_t> forwardKeys (const Tree& tree)
{
    std::vector<std::uint32_t> keys;
    for (const Node* node = tree.GetNext (nullptr); node != nullptr; node = tree.GetNext (node))
        keys.push_back (node->key);
    return keys;
}

// GetPrevious (nullptr) starts at the largest key. Inserting at the front turns the descending
// walk into ascending order, so the result compares directly with forwardKeys.
std::vector<std::uint32_t> backwardKeys (const Tree& tree)
{
    std::vector<std::uint32_t> keys;
    for (const Node* node = tree.GetPrevious (nullptr); node != nullptr; node = tree.GetPrevious (node))
        keys.insert (keys.begin(), node->key);
    return keys;
}

} // namespace

TEST (RTAATree, AscendingInsertsWalkInOrderBothWays)
{
    std::vector<std::unique_ptr<Node>> nodes;
    Tree tree;
    // Ascending keys would turn an unbalanced tree into a chain of 1000 nodes, which the 33 node
    // limit would report.
    for (std::uint32_t key = 1; key <= 1000; ++key)
    {
        nodes.push_back (std::make_unique<Node> (key));
        ASSERT_EQ (tree.Insert (nodes.back().get()), nodes.back().get());
    }
    ASSERT_EQ (checkInvariants (tree), "");

    const auto keys = forwardKeys (tree);
    ASSERT_EQ (keys.size(), 1000u);
    for (std::uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ (keys[i], i + 1);
    EXPECT_EQ (tree.GetPrevious (nullptr)->key, 1000u);
    EXPECT_EQ (backwardKeys (tree), keys);
}

TEST (RTAATree, DuplicateKeyIsRefusedAndOnlyItemCanBeRemoved)
{
    Node a (7), b (7);
    Tree tree;
    EXPECT_EQ (tree.Insert (&a), &a);
    // The refused node stays unlinked and the first one stays in place, as Remove (7) returning &a
    // shows further down.
    EXPECT_EQ (tree.Insert (&b), nullptr);
    EXPECT_EQ (tree.Insert (nullptr), nullptr);
    EXPECT_EQ (tree.GetCount(), 1u);

    EXPECT_EQ (tree.Remove (8), nullptr);
    EXPECT_EQ (tree.Remove (7), &a);
    EXPECT_EQ (tree.GetCount(), 0u);
    EXPECT_EQ (tree.GetNext (nullptr), nullptr);
    EXPECT_EQ (tree.GetPrevious (nullptr), nullptr);
    EXPECT_EQ (tree.Remove (7), nullptr);
}

TEST (RTAATree, KeysCompareAsUnsigned)
{
    // Read as a signed number, 0x80000000 would be negative and sort before 1.
    Node high (0x80000000u), low (1);
    Tree tree;
    tree.Insert (&high);
    tree.Insert (&low);
    EXPECT_EQ (tree.GetNext (nullptr), &low);
    EXPECT_EQ (tree.GetNext (&low), &high);
}

TEST (RTAATree, MatchesStdMapUnderARandomSequenceKeepingItsInvariants)
{
    std::mt19937 random (20261218);
    // 601 possible keys against 50% inserts and 30% removals settle at about 375 nodes, so
    // duplicates, hits and misses all come up often.
    std::uniform_int_distribution<std::uint32_t> keyOf (0, 600);
    std::uniform_int_distribution<int> action (0, 9);

    std::map<std::uint32_t, std::unique_ptr<Node>> model;
    Tree tree;
    for (int step = 0; step < 20000; ++step)
    {
        const std::uint32_t key = keyOf (random);
        const int what = action (random);
        if (what < 5)
        {
            // A refused node is freed at the end of this block, so the tree must not have linked
            // it. An accepted one moves into the model, which leaves its address, and so the
            // tree's links, unchanged.
            auto node = std::make_unique<Node> (key);
            Node* inserted = tree.Insert (node.get());
            const bool fresh = model.find (key) == model.end();
            ASSERT_EQ (inserted != nullptr, fresh) << "step " << step;
            if (fresh)
                model[key] = std::move (node);
        }
        else if (what < 8)
        {
            // Unlink first, erase second: erasing from the model frees the node. The pointers are
            // compared while it is still alive.
            Node* removed = tree.Remove (key);
            auto found = model.find (key);
            ASSERT_EQ (removed, found != model.end() ? found->second.get() : nullptr) << "step " << step;
            if (found != model.end())
                model.erase (found);
        }
        else
        {
            auto found = model.find (key);
            ASSERT_EQ (tree.Find (key), found != model.end() ? found->second.get() : nullptr) << "step " << step;
        }

        ASSERT_EQ (tree.GetCount(), model.size());
        ASSERT_EQ (checkInvariants (tree), "") << "step " << step;
        if (step % 500 == 0)
        {
            std::vector<std::uint32_t> expected;
            for (auto& entry : model)
                expected.push_back (entry.first);
            ASSERT_EQ (forwardKeys (tree), expected);
            ASSERT_EQ (backwardKeys (tree), expected);
        }
    }

    // Empty it in a random order.
    std::vector<std::uint32_t> keys;
    for (auto& entry : model)
        keys.push_back (entry.first);
    std::shuffle (keys.begin(), keys.end(), random);
    for (auto key : keys)
    {
        ASSERT_NE (tree.Remove (key), nullptr);
        ASSERT_EQ (checkInvariants (tree), "");
    }
    EXPECT_TRUE (tree.IsEmpty());
}

TEST (RTAATree, SixtyFourThousandItemsStayWithinThePathLimit)
{
    std::vector<Node> nodes;
    // The tree keeps addresses into this vector, so it must not reallocate while it grows.
    nodes.reserve (65535);
    Tree tree;
    for (std::uint32_t key = 0; key < 65535; ++key)
    {
        // The product wraps modulo 2^32. As the factor is odd, different inputs give different
        // keys, so no insert is refused as a duplicate.
        nodes.emplace_back (key * 2654435761u);
        ASSERT_NE (tree.Insert (&nodes.back()), nullptr) << key;
    }
    EXPECT_EQ (checkInvariants (tree), "");
    // Takes out 21845 nodes and leaves 43690. The index is the number the key was made from, so
    // nodes[key] is the node expected back.
    for (std::uint32_t key = 0; key < 65535; key += 3)
        ASSERT_EQ (tree.Remove (key * 2654435761u), &nodes[key]);
    EXPECT_EQ (checkInvariants (tree), "");
}
