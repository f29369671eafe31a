/*
 * Compares look-ups in an intrusive AA tree with the same look-ups in a std::map, and times an
 * insert and remove pair on the full tree. Nodes live in a vector and the containers hold only
 * their addresses, so the vector must never reallocate once filling has begun. Stored keys are
 * even, which leaves the odd ones free for insertion.
 */
#include "chordplex/runtime/RTAATree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace
{
// Carries its own tree links, so inserting allocates no separate node, but the object must stay at
// its address while it is in the tree.
struct Node : CPG::CRTAATreeLinks<Node>
{
    explicit Node (std::uint32_t k) : key (k) {}
    std::uint32_t GetAATreeKey() const { return key; }
    std::uint32_t key;
};

// 65,535 is 2^16 - 1, the number of nodes in a completely filled binary tree of 16 levels.
constexpr std::uint32_t kItems = 65536 - 1;

std::vector<std::uint32_t> lookupOrder()
{
    std::vector<std::uint32_t> keys (kItems);
    for (std::uint32_t i = 0; i < kItems; ++i)
        keys[i] = i * 2; // every key present; odd keys would miss
    // The fixed seed gives both look-up benchmarks the same shuffled order.
    std::shuffle (keys.begin(), keys.end(), std::mt19937 (1));
    return keys;
}

void aaTreeFindAmong64kItems (benchmark::State& state)
{
    std::vector<Node> nodes;
    nodes.reserve (kItems);
    CPG::CRTAATree<std::uint32_t, Node> tree;
    for (std::uint32_t i = 0; i < kItems; ++i)
    {
        nodes.emplace_back (i * 2);
        tree.Insert (&nodes.back());
    }
    const auto keys = lookupOrder();
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (tree.Find (keys[next]));
        // Wraps with a comparison, which keeps a division out of the timed loop.
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
}
BENCHMARK (aaTreeFindAmong64kItems);

// Baseline: the same look-ups in a std::map.
void stdMapFindAmong64kItems (benchmark::State& state)
{
    std::map<std::uint32_t, Node*> map;
    std::vector<Node> nodes;
    nodes.reserve (kItems);
    for (std::uint32_t i = 0; i < kItems; ++i)
    {
        nodes.emplace_back (i * 2);
        map.emplace (i * 2, &nodes.back());
    }
    const auto keys = lookupOrder();
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (map.find (keys[next]));
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
}
BENCHMARK (stdMapFindAmong64kItems);

void aaTreeInsertAndRemoveAtSize64k (benchmark::State& state)
{
    std::vector<Node> nodes;
    // One more than the tree holds, so adding the extra node below does not move those already
    // linked.
    nodes.reserve (kItems + 1);
    CPG::CRTAATree<std::uint32_t, Node> tree;
    for (std::uint32_t i = 0; i < kItems; ++i)
    {
        nodes.emplace_back (i * 2);
        tree.Insert (&nodes.back());
    }
    nodes.emplace_back (0);
    Node& extra = nodes.back();
    std::uint32_t key = 1;
    for (auto _ : state)
    {
        // The key may change only while the node is out of the tree, since its position depends on
        // it. Each pass ends with the node removed.
        extra.key = key;
        tree.Insert (&extra);
        tree.Remove (key);
        // Runs through the odd keys 1, 3, ... 131069 and then starts again at 1, so the insertion
        // point moves across the whole tree and never meets a stored key.
        key = key + 2 > kItems * 2 ? 1 : key + 2;
    }
}
BENCHMARK (aaTreeInsertAndRemoveAtSize64k);
} // namespace
