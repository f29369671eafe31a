/*
 * Keeps items sorted by unique key in a balanced binary tree whose links live inside the items. An
 * item without a right child uses that link for its in-order successor, so walking forward needs
 * no parent links or stack. Insert and Remove record the path down from the root, change links at
 * the bottom, then climb back, rebalancing each subtree and hanging its new top under the parent.
 * An item's key must not change while it is linked, and the item must outlive its stay in the
 * tree. One set of links serves one tree at a time.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace CPG
{

// The links an item of a CRTAATree carries. Level byte: bits 0-6 the AA level
// (1 for leaves), bit 7 set when the right link is a thread to the in-order
// successor instead of a child.
template <typename Item> struct CRTAATreeLinks
{
    Item* m_AALeft = nullptr;
    Item* m_AARight = nullptr;
    // Level 0 means not linked: it is the initial value and what Remove restores.
    std::uint8_t m_AALevel = 0;
};

// Three-way order of tree keys; specialise for keys without operator<.
template <typename Key> struct CRTAATreeKeyOrder
{
    // Keys are equal when neither is less than the other, so operator< must be a strict weak
    // order.
    static int Compare (const Key& a, const Key& b) noexcept { return a < b ? -1 : (b < a ? 1 : 0); }
};

// Right-threaded AA tree, intrusive: Item derives from CRTAATreeLinks<Item>
// and provides GetAATreeKey(). Iterative with a fixed path, so it neither
// allocates nor recurses; it does not own or lock its items.
template <typename Key, typename Item, typename Order = CRTAATreeKeyOrder<Key>> class CRTAATree
{
public:
    // A path in an AA tree has at most two items per level, and a tree of n levels holds at least
    // 2^n - 1 items. Exceeding 32 ancestors therefore takes 17 levels, at least 131071 items.
    static constexpr int kMaxPath = 32;
    static constexpr std::uint8_t kThreadBit = 0x80;
    static constexpr std::uint8_t kLevelMask = 0x7F;

    CRTAATree() = default;
    CRTAATree (const CRTAATree&) = delete;
    CRTAATree& operator= (const CRTAATree&) = delete;

    // Caller's thread under the owner's lock (so are all operations).
    Item* Find (const Key& key) const noexcept
    {
        Item* node = m_Root;
        while (node != nullptr)
        {
            const int order = Order::Compare (key, node->GetAATreeKey());
            if (order == 0)
                return node;
            if (order < 0)
                node = node->m_AALeft;
            else
                node = RightChild (node);
        }
        return nullptr;
    }

    // Null when the key is present or the tree would grow too deep; the tree
    // is then unchanged.
    Item* Insert (Item* item) noexcept
    {
        if (item == nullptr)
            return nullptr;

        // The sole item has no successor, so its right link is null without the thread bit.
        // RightChild gives null in both cases.
        if (m_Root == nullptr)
        {
            item->m_AALeft = nullptr;
            item->m_AARight = nullptr;
            item->m_AALevel = 1;
            m_Root = item;
            m_Count = 1;
            return item;
        }

        Item* path[kMaxPath];
        int depth = 0;
        const Key key = item->GetAATreeKey();
        Item* node = m_Root;
        for (;;)
        {
            // This and the duplicate test come before any link is written, which is what leaves
            // the tree unchanged on refusal.
            if (depth == kMaxPath)
                return nullptr;
            path[depth++] = node;
            const int order = Order::Compare (key, node->GetAATreeKey());
            if (order == 0)
                return nullptr;
            if (order < 0)
            {
                if (node->m_AALeft != nullptr)
                {
                    node = node->m_AALeft;
                    continue;
                }
                // A new left leaf comes directly before its parent in order, so its thread points
                // to the parent.
                item->m_AALeft = nullptr;
                item->m_AARight = node;
                item->m_AALevel = 1 | kThreadBit;
                node->m_AALeft = item;
                break;
            }
            if (Item* right = RightChild (node))
            {
                node = right;
                continue;
            }
            item->m_AALeft = nullptr;
            // The thread must be copied before the parent's link is overwritten on the next lines,
            // or the successor would be lost.
            item->m_AARight = node->m_AARight; // the parent's successor, or null
            item->m_AALevel = 1 | kThreadBit;
            node->m_AARight = item;
            // The parent's right link is now a real child. With the bit left set, searches would
            // stop here and never reach the item.
            node->m_AALevel = static_cast<std::uint8_t> (node->m_AALevel & ~kThreadBit);
            break;
        }

        // Bottom up, because a split raises an item's level and can unbalance the subtree above.
        // Skew goes first, since it can create the run of right links that split then breaks up.
        for (int i = depth - 1; i >= 0; --i)
            Relink (path, i, _Split (_Skew (path[i])));
        ++m_Count;
        return item;
    }

    // The removed item, or null when no item has that key.
    Item* Remove (const Key& key) noexcept
    {
        // Ancestors of the removed item, then of its predecessor; Insert keeps
        // every item within kMaxPath ancestors, so this never fills.
        constexpr int kPathSize = 2 * kMaxPath + 2;
        Item* path[kPathSize];
        int depth = 0;
        Item* node = m_Root;
        while (node != nullptr)
        {
            const int order = Order::Compare (key, node->GetAATreeKey());
            if (order == 0)
                break;
            if (depth == kMaxPath)
                return nullptr; // deeper than any tree Insert builds
            path[depth++] = node;
            node = order < 0 ? node->m_AALeft : RightChild (node);
        }
        if (node == nullptr)
            return nullptr;

        // There are three cases: no left child, a left child that is itself the predecessor, and a
        // predecessor deeper down. Items are relinked rather than having contents swapped, so
        // pointers to other items stay valid.
        Item* const removed = node;
        Item* const parent = depth > 0 ? path[depth - 1] : nullptr;
        Item* const left = removed->m_AALeft;

        if (left == nullptr)
        {
            Item* const right = RightChild (removed);
            if (parent == nullptr)
                m_Root = right;
            else if (right != nullptr)
                ReplaceChild (parent, removed, right);
            else if (parent->m_AALeft == removed)
                parent->m_AALeft = nullptr;
            else
            {
                // The parent inherits the removed leaf's thread.
                parent->m_AARight = removed->m_AARight;
                parent->m_AALevel = static_cast<std::uint8_t> (parent->m_AALevel | kThreadBit);
            }
        }
        else if (RightChild (left) == nullptr)
        {
            // The left child's thread pointed at the removed item. Taking over the right link
            // together with the whole level byte keeps link and thread bit consistent.
            left->m_AARight = removed->m_AARight;
            left->m_AALevel = removed->m_AALevel;
            Replace (parent, removed, left);
            // The left child now stands where the removed item stood and has a shorter left side,
            // so it joins the path to be rebalanced.
            path[depth++] = left;
        }
        else
        {
            // Reserves the removed item's place in the path. Its replacement is known only after
            // the descent, but it must be rebalanced after the items below it.
            const int slot = depth++;
            Item* predecessorParent = left;
            path[depth++] = left;
            Item* predecessor = RightChild (left);
            while (Item* next = RightChild (predecessor))
            {
                if (depth == kPathSize)
                    return nullptr;
                predecessorParent = predecessor;
                path[depth++] = predecessor;
                predecessor = next;
            }

            // Closes the gap the predecessor leaves. Without a left child to move up, its parent
            // gets a thread to it, as the predecessor remains next in order after the move.
            if (predecessor->m_AALeft != nullptr)
                predecessorParent->m_AARight = predecessor->m_AALeft;
            else
            {
                predecessorParent->m_AARight = predecessor;
                predecessorParent->m_AALevel = static_cast<std::uint8_t> (predecessorParent->m_AALevel | kThreadBit);
            }
            predecessor->m_AALeft = removed->m_AALeft;
            predecessor->m_AARight = removed->m_AARight;
            predecessor->m_AALevel = removed->m_AALevel;
            Replace (parent, removed, predecessor);
            path[slot] = predecessor;
        }

        // Starts at the deepest changed item, so each step sees children that are already
        // balanced.
        for (int i = depth - 1; i >= 0; --i)
            Relink (path, i, RebalanceAfterRemoval (path[i]));

        removed->m_AALeft = nullptr;
        removed->m_AARight = nullptr;
        removed->m_AALevel = 0;
        --m_Count;
        return removed;
    }

    // The in-order successor; the first item for null; null after the last.
    Item* GetNext (const Item* item) const noexcept
    {
        if (item == nullptr)
            return Leftmost (m_Root);
        // A thread is the answer itself, and it is null for the last item. A real right child
        // means the successor is the leftmost item below it.
        if (IsThread (item) || item->m_AARight == nullptr)
            return item->m_AARight;
        return Leftmost (item->m_AARight);
    }

    // The in-order predecessor; the last item for null; null before the first.
    Item* GetPrevious (const Item* item) const noexcept
    {
        if (item == nullptr)
            return Rightmost (m_Root);
        if (item->m_AALeft != nullptr)
            return Rightmost (item->m_AALeft);

        // There are no threads to the left, so this searches from the root and remembers the last
        // item where it turned right. With 20 above 10 and 30, the search for 30 turns right at
        // 20, which is the answer.
        const Key key = item->GetAATreeKey();
        Item* answer = nullptr;
        Item* node = m_Root;
        while (node != nullptr && node != item)
        {
            if (Order::Compare (key, node->GetAATreeKey()) < 0)
                node = node->m_AALeft;
            else
            {
                answer = node;
                node = RightChild (node);
            }
        }
        return answer;
    }

    std::uint32_t GetCount() const noexcept { return m_Count; }
    Item* GetRoot() const noexcept { return m_Root; }
    bool IsEmpty() const noexcept { return m_Root == nullptr; }

    // A missing child counts as level 0, one below a leaf, which lets the balance tests work
    // without null checks.
    static int Level (const Item* node) noexcept { return node != nullptr ? node->m_AALevel & kLevelMask : 0; }
    static bool IsThread (const Item* node) noexcept { return (node->m_AALevel & kThreadBit) != 0; }
    // The real right child, never a thread.
    static Item* RightChild (const Item* node) noexcept { return IsThread (node) ? nullptr : node->m_AARight; }

    // Rotates right when the left child is on the same level, which an AA tree forbids. Returns
    // the subtree's new top, and the caller must store it in the parent.
    static Item* _Skew (Item* top) noexcept
    {
        Item* const left = top != nullptr ? top->m_AALeft : nullptr;
        if (left == nullptr || Level (top) == 0 || Level (left) != Level (top))
            return top;
        // Must run before the thread bit is cleared. A left child without a right child has a
        // thread to top, and reading it as a child would make top its own left child.
        top->m_AALeft = RightChild (left);
        left->m_AALevel = static_cast<std::uint8_t> (left->m_AALevel & ~kThreadBit);
        left->m_AARight = top;
        return left;
    }

    // Rotates left when two right links in a row stay on one level, and raises the middle item.
    // With 10, 20 and 30 chained at level 1, 20 becomes the top at level 2 with 10 on its left and
    // 30 on its right. As with _Skew, the caller must store the result.
    static Item* _Split (Item* top) noexcept
    {
        if (top == nullptr || Level (top) == 0)
            return top;
        Item* const right = RightChild (top);
        Item* const grandchild = right != nullptr ? RightChild (right) : nullptr;
        if (grandchild == nullptr || Level (grandchild) != Level (top))
            return top;
        if (right->m_AALeft != nullptr)
            top->m_AARight = right->m_AALeft;
        else
        {
            // With no middle subtree to take over, top's successor is the item that rises above
            // it, so the link becomes a thread.
            top->m_AARight = right;
            top->m_AALevel = static_cast<std::uint8_t> (top->m_AALevel | kThreadBit);
        }
        right->m_AALeft = top;
        SetLevel (right, Level (right) + 1);
        return right;
    }

private:
    static void SetLevel (Item* node, int level) noexcept
    {
        // Keeps the thread bit, which describes the right link and not the level.
        node->m_AALevel = static_cast<std::uint8_t> ((node->m_AALevel & kThreadBit) | (level & kLevelMask));
    }

    static Item* Leftmost (Item* node) noexcept
    {
        if (node != nullptr)
            while (node->m_AALeft != nullptr)
                node = node->m_AALeft;
        return node;
    }

    static Item* Rightmost (Item* node) noexcept
    {
        if (node != nullptr)
            while (Item* right = RightChild (node))
                node = right;
        return node;
    }

    // Whatever is not the left child is taken to be the right one, so child must really hang under
    // parent. The thread bit is not touched.
    static void ReplaceChild (Item* parent, const Item* child, Item* replacement) noexcept
    {
        if (parent->m_AALeft == child)
            parent->m_AALeft = replacement;
        else
            parent->m_AARight = replacement;
    }

    void Replace (Item* parent, const Item* child, Item* replacement) noexcept
    {
        if (parent == nullptr)
            m_Root = replacement;
        else
            ReplaceChild (parent, child, replacement);
    }

    // path[i] was rebalanced into top: hang top where path[i] hung.
    void Relink (Item* const* path, int i, Item* top) noexcept
    {
        // Must be called while the parent still links to path[i], since that is how the side to
        // change is found.
        if (top != path[i])
            Replace (i > 0 ? path[i - 1] : nullptr, path[i], top);
    }

    static Item* RebalanceAfterRemoval (Item* top) noexcept
    {
        const int level = Level (top);
        // A gap of two levels means a subtree became too low. A level 2 item that lost a child
        // sees level 0 there and drops to 1.
        if (Level (top->m_AALeft) < level - 1 || Level (RightChild (top)) < level - 1)
        {
            SetLevel (top, level - 1);
            Item* const right = RightChild (top);
            // A right child that shared the old level must drop too, or it would stand above its
            // parent.
            if (right != nullptr && Level (right) > level - 1)
                SetLevel (right, level - 1);
        }

        // Lowering can leave left links on one level at top, at its right child and at the one
        // after that. Three skews turn them into a chain to the right, and two splits then break
        // it up. The right link is written only where a real child exists, so threads survive.
        top = _Skew (top);
        if (Item* right = RightChild (top))
        {
            right = _Skew (right);
            top->m_AARight = right;
            if (Item* rightRight = RightChild (right))
                right->m_AARight = _Skew (rightRight);
        }
        top = _Split (top);
        if (Item* right = RightChild (top))
            top->m_AARight = _Split (right);
        return top;
    }

    Item* m_Root = nullptr;
    std::uint32_t m_Count = 0;
};

} // namespace CPG
