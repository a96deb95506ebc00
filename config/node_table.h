// A hash table of pointers to nodes that never move, for the document's
// sections and each section's values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <utility>

// The hash of a name or key. Any hash serves, since lookups compare the
// bytes. This one takes eight bytes at a time in four independent lanes,
// each a multiply-and-rotate round, then mixes the result down, so that a
// long key hashes about as fast as it is read, and every bit of it reaches
// the low bits that pick a slot.
inline std::size_t hashName(std::string_view name)
{
    constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87U;
    constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FU;
    constexpr std::uint64_t prime3 = 0x165667B19E3779F9U;
    const auto rotate = [](std::uint64_t bits, int by) { return bits << by | bits >> (64 - by); };
    const auto mixIn = [&](std::uint64_t lane, std::uint64_t word) {
        return rotate(lane ^ word, 29) * prime1;
    };
    const auto word = [](const char* bytes) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, bytes, sizeof bits);
        return bits;
    };

    const char* next = name.data();
    std::size_t left = name.size();
    std::uint64_t hash = prime3 + name.size();
    if (left >= 32) {
        std::uint64_t lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
        for (; left >= 32; next += 32, left -= 32) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                lanes[lane] = mixIn(lanes[lane], word(next + 8 * lane));
            }
        }
        hash +=
            rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
    }
    for (; left >= 8; next += 8, left -= 8) {
        hash = mixIn(hash, word(next));
    }
    // The last bytes, gathered in a register: copied through memory, they
    // would stall the read of the whole word that follows.
    std::uint64_t tail = 0;
    for (std::size_t byte = 0; byte < left; ++byte) {
        tail |= std::uint64_t{static_cast<unsigned char>(next[byte])} << (8 * byte);
    }
    hash = mixIn(hash, tail);

    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    hash *= prime3;
    hash ^= hash >> 32;
    return static_cast<std::size_t>(hash);
}

// A node's name is stored right after the node, in the same arena block:
// one allocation per node, and no pointer to the name.
template <typename Node> std::string_view nodeName(const Node& node)
{
    return {reinterpret_cast<const char*>(&node + 1), node.nameLength};
}

// Makes a Node, constructed from `args`, followed by a copy of `name`, in
// one block of `arena`.
template <typename Node, typename... Args>
Node* makeNode(std::pmr::memory_resource& arena, std::string_view name, Args&&... args)
{
    void* const block = arena.allocate(sizeof(Node) + name.size(), alignof(Node));
    Node* node = new (block) Node(std::forward<Args>(args)...);
    node->nameLength = name.size();
    std::memcpy(static_cast<char*>(block) + sizeof(Node), name.data(), name.size());
    return node;
}

// The memory of one document. Every node, name and value comes from
// `bytes`, since nothing is removed but all at once: there is nothing to
// free per entry and no destructor to run. Slot arrays come from `slots`: a
// small one that a table outgrows is kept for the next table that grows to
// its size (sections fill one after another and grow through the same
// sizes), and a large one goes back to the heap at once.
struct NodeArena {
    static constexpr std::size_t largestPooledSlots = 4096;  // bytes

    std::pmr::monotonic_buffer_resource bytes;
    std::pmr::unsynchronized_pool_resource slots{std::pmr::pool_options{0, largestPooledSlots}};

    // Frees everything at once.
    void release()
    {
        slots.release();
        bytes.release();
    }
};

// Open addressing with linear probing over a power-of-two number of slots,
// kept at most seven eighths full. A slot holds a pointer to a node, so
// growing moves pointers only and references into the nodes stay valid, and
// 32 bits of the name's hash with the top bit set (zero marks a free slot).
// The hashes lie together, after the pointers: a probe reads them and goes
// to a node only when one matches, and growing never reads a node. Nothing
// is removed, so no slot is ever a tombstone. A table of one node holds it
// with no slot array at all, and finds it by its name alone: many sections
// hold a single key. `Node` has a `nameLength` and its name after it
// (makeNode).
template <typename Node> class NodeTable {
public:
    NodeTable() = default;
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;
    // The moved-from table is empty and usable.
    NodeTable(NodeTable&& other) noexcept { *this = std::move(other); }
    NodeTable& operator=(NodeTable&& other) noexcept
    {
        slots_ = std::exchange(other.slots_, nullptr);
        mask_ = std::exchange(other.mask_, 0);
        count_ = std::exchange(other.count_, 0);
        return *this;
    }
    ~NodeTable() = default;  // the arena owns the slots and the nodes

    // The node named exactly `name`, or null.
    Node* find(std::string_view name) const
    {
        if (mask_ == 0) {
            return count_ != 0 && nodeName(*single()) == name ? single() : nullptr;
        }
        const std::size_t slot = slotFor(name, slotHash(name));
        return hashes()[slot] == freeSlot ? nullptr : nodes()[slot];
    }

    // The node named exactly `name`; when there is none, the one that
    // `make()` returns is added first. Should `make` or the growth throw,
    // the table keeps the nodes it had.
    template <typename Make> Node& findOrAdd(std::string_view name, NodeArena& arena, Make make)
    {
        if (count_ == 0) {
            Node* const node = make();
            slots_ = node;
            count_ = 1;
            return *node;
        }
        if (mask_ == 0 && nodeName(*single()) == name) {
            return *single();
        }
        const std::uint32_t hash = slotHash(name);
        if (mask_ != 0) {
            // A free slot ends the probe: the name is new. (Its hash lies
            // beside the others, in memory the probe has just read.)
            const std::size_t slot = slotFor(name, hash);
            if (hashes()[slot] != freeSlot) {
                return *nodes()[slot];
            }
        }
        // Grows before the last eighth fills: a free slot ends every probe.
        if (mask_ == 0 || 8 * (std::size_t{count_} + 1) > 7 * capacity()) {
            grow(arena);
        }
        Node* const node = make();
        place(node, hash);
        ++count_;
        return *node;
    }

private:
    // A table that outgrows its one node mostly goes on to several: the
    // first slot array holds seven, and spares the growths through smaller
    // ones.
    static constexpr std::size_t firstCapacity = 8;
    static constexpr std::size_t slotBytes = sizeof(Node*) + sizeof(std::uint32_t);
    static constexpr std::uint32_t freeSlot = 0;

    static std::uint32_t slotHash(std::string_view name)
    {
        return static_cast<std::uint32_t>(hashName(name)) | 0x80000000U;
    }

    Node* single() const { return static_cast<Node*>(slots_); }
    Node** nodes() const { return static_cast<Node**>(slots_); }
    std::size_t capacity() const { return std::size_t{mask_} + 1; }
    std::uint32_t* hashes() const { return reinterpret_cast<std::uint32_t*>(nodes() + capacity()); }

    // The slot of the node named `name`, or the free slot where it belongs.
    // The table has slots, and a free one.
    std::size_t slotFor(std::string_view name, std::uint32_t hash) const
    {
        const std::uint32_t* const hashes = this->hashes();
        for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
            if (hashes[index] == freeSlot ||
                (hashes[index] == hash && nodeName(*nodes()[index]) == name)) {
                return index;
            }
        }
    }

    // Puts `node`, whose name is not in the table, into a free slot.
    void place(Node* node, std::uint32_t hash)
    {
        std::uint32_t* const hashes = this->hashes();
        std::size_t index = hash & mask_;
        while (hashes[index] != freeSlot) {
            index = (index + 1) & mask_;
        }
        nodes()[index] = node;
        hashes[index] = hash;
    }

    // Moves the nodes into a slot array of twice the slots, or of the first
    // size when the table holds its one node alone.
    void grow(NodeArena& arena)
    {
        void* const oldSlots = slots_;
        const bool hadSlots = mask_ != 0;
        const std::size_t oldCapacity = capacity();
        const std::uint32_t* const oldHashes = hadSlots ? hashes() : nullptr;
        const std::size_t newCapacity = hadSlots ? 2 * oldCapacity : firstCapacity;
        slots_ = arena.slots.allocate(newCapacity * slotBytes, alignof(Node*));
        mask_ = static_cast<std::uint32_t>(newCapacity - 1);
        std::fill(hashes(), hashes() + newCapacity, freeSlot);
        if (!hadSlots) {
            Node* const only = static_cast<Node*>(oldSlots);
            place(only, slotHash(nodeName(*only)));
            return;
        }
        Node** const oldNodes = static_cast<Node**>(oldSlots);
        for (std::size_t index = 0; index < oldCapacity; ++index) {
            if (oldHashes[index] != freeSlot) {
                place(oldNodes[index], oldHashes[index]);
            }
        }
        arena.slots.deallocate(oldSlots, oldCapacity * slotBytes, alignof(Node*));
    }

    // The one node, or the slot array: the nodes, then their hashes.
    void* slots_ = nullptr;
    std::uint32_t mask_ = 0;  // the number of slots less one; 0 with no slot array
    std::uint32_t count_ = 0;
};
