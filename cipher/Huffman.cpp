// The HE3 coder: code construction, bit packing and the table-driven decoder.
#include "cipher/Huffman.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "cipher/ResultCodes.h"
#include "platform/error/RuntimeError.h"

namespace relaydesk::cipher {
namespace {

constexpr unsigned char kHE3[4] = {72, 69, 51, 13};
constexpr unsigned char kHE0[4] = {72, 69, 48, 13};
constexpr std::size_t kHeaderSize = 11;  // identification, checksum, length, N
constexpr std::size_t kCountYieldInterval = 1000;
constexpr std::size_t kBitsYieldInterval = 10000;
constexpr int kMaxTreeNodes = 512;

const unsigned char* bytesOf(std::string_view data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

bool startsWith(std::string_view data, const unsigned char (&id)[4]) {
    return data.size() >= 4 && std::memcmp(data.data(), id, 4) == 0;
}

[[noreturn]] void raiseIdentificationError() {
    throw RuntimeError(kIdentificationError, kIdentificationDescription, kIdentificationSource);
}

// XOR of all bytes, yielding every kBitsYieldInterval bytes.
std::uint8_t checksumOf(std::string_view data, const YieldHook& yield) {
    std::uint8_t sum = 0;
    for (std::size_t start = 0; start < data.size(); start += kBitsYieldInterval) {
        if (yield) yield();
        const std::size_t end = std::min(data.size(), start + kBitsYieldInterval);
        for (std::size_t x = start; x < end; ++x) sum ^= static_cast<std::uint8_t>(data[x]);
    }
    return sum;
}

// ---------------------------------------------------------------- encoder

struct Node {
    std::int16_t parent = -1;
    std::int16_t one = -1;   // bit-1 child
    std::int16_t zero = -1;  // bit-0 child
    std::int16_t value = -1;
    std::int32_t weight = 0;
};

// A code of up to 255 bits; bit k (k = 0 nearest the root) is bit k % 64 of word k / 64.
struct Code {
    std::uint8_t length = 0;
    std::array<std::uint64_t, 4> words{};

    Code Extended(unsigned bit) const {
        Code next = *this;
        next.words[length / 64] |= static_cast<std::uint64_t>(bit) << (length % 64);
        next.length = static_cast<std::uint8_t>(length + 1);
        return next;
    }
    // Bits [from, from + count) as an integer, count <= 32.
    std::uint64_t Slice(unsigned from, unsigned count) const {
        std::uint64_t low = words[from / 64] >> (from % 64);
        if (from % 64 != 0 && from / 64 + 1 < 4) low |= words[from / 64 + 1] << (64 - from % 64);
        return low & ((std::uint64_t{1} << count) - 1);
    }
};

using Counts = std::array<std::int64_t, 256>;
using Codes = std::array<Code, 256>;

Counts countBytes(std::string_view data, const YieldHook& yield) {
    // Four interleaved tables so that runs of one byte value do not stall on one counter.
    std::array<std::array<std::uint32_t, 256>, 4> partial{};
    const unsigned char* bytes = bytesOf(data);
    for (std::size_t start = 0; start < data.size(); start += kCountYieldInterval) {
        if (yield) yield();
        const std::size_t end = std::min(data.size(), start + kCountYieldInterval);
        std::size_t x = start;
        for (; x + 4 <= end; x += 4) {
            ++partial[0][bytes[x]];
            ++partial[1][bytes[x + 1]];
            ++partial[2][bytes[x + 2]];
            ++partial[3][bytes[x + 3]];
        }
        for (; x < end; ++x) ++partial[0][bytes[x]];
    }
    Counts counts{};
    for (int v = 0; v < 256; ++v)
        counts[v] = std::int64_t{partial[0][v]} + partial[1][v] + partial[2][v] + partial[3][v];
    return counts;
}

// The XOR of all bytes, from their counts: each value with an odd count remains.
std::uint8_t checksumFromCounts(const Counts& counts) {
    std::uint8_t sum = 0;
    for (int v = 0; v < 256; ++v)
        if (counts[static_cast<std::size_t>(v)] % 2 != 0) sum ^= static_cast<std::uint8_t>(v);
    return sum;
}

void AssignCodes(const std::vector<Node>& nodes, int node, const Code& soFar, Codes& codes) {
    const Node& n = nodes[static_cast<std::size_t>(node)];
    if (n.value >= 0) {
        codes[static_cast<std::size_t>(n.value)] = soFar;
        return;
    }
    AssignCodes(nodes, n.zero, soFar.Extended(0), codes);
    AssignCodes(nodes, n.one, soFar.Extended(1), codes);
}

// Builds the code by joining, again and again, the two lightest parentless nodes,
// chosen by one scan in index order with strict comparisons (ties keep the earlier
// choice). The exact choice matters: it decides the code lengths that go on disk.
Codes buildCodes(const Counts& counts) {
    std::vector<Node> nodes;
    nodes.reserve(511);
    for (int v = 0; v < 256; ++v) {
        if (counts[static_cast<std::size_t>(v)] > 0) {
            Node leaf;
            leaf.value = static_cast<std::int16_t>(v);
            leaf.weight = static_cast<std::int32_t>(counts[static_cast<std::size_t>(v)]);
            nodes.push_back(leaf);
        }
    }
    // The parentless nodes in index order: the scan visits only these (a joined node
    // has the highest index, so it goes at the end).
    std::vector<int> parentless(nodes.size());
    for (std::size_t x = 0; x < nodes.size(); ++x) parentless[x] = static_cast<int>(x);
    while (parentless.size() >= 2) {
        int a = -1, b = -1;
        for (int x : parentless) {
            const Node& n = nodes[static_cast<std::size_t>(x)];
            if (a < 0) { a = x; continue; }
            if (b < 0) { b = x; continue; }
            const std::int32_t wA = nodes[static_cast<std::size_t>(a)].weight;
            const std::int32_t wB = nodes[static_cast<std::size_t>(b)].weight;
            if (n.weight < wA && n.weight < wB) {
                if (wA >= wB) a = x; else b = x;
            } else if (n.weight < wA) {
                a = x;
            } else if (n.weight < wB) {
                b = x;
            }
        }
        Node joined;
        joined.zero = static_cast<std::int16_t>(a);
        joined.one = static_cast<std::int16_t>(b);
        joined.weight = nodes[static_cast<std::size_t>(a)].weight + nodes[static_cast<std::size_t>(b)].weight;
        const auto index = static_cast<std::int16_t>(nodes.size());
        nodes[static_cast<std::size_t>(a)].parent = index;
        nodes[static_cast<std::size_t>(b)].parent = index;
        nodes.push_back(joined);
        std::erase_if(parentless, [&](int x) { return x == a || x == b; });
        parentless.push_back(index);
    }
    Codes codes{};
    if (!nodes.empty()) AssignCodes(nodes, static_cast<int>(nodes.size()) - 1, Code{}, codes);
    return codes;
}

// Packs bits from the least significant bit of each byte up and appends them to a
// string. Bytes are gathered in a small block that stays in the cache (written eight
// at a time) and appended a block at a time.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out), at_(block_) {}
    ~BitWriter() { Flush(); }
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    // Appends `count` (at most 56) bits; `bits` has nothing above them.
    void Put(std::uint64_t bits, unsigned count) {
        pending_ |= bits << used_;
        used_ += count;
        std::memcpy(at_, &pending_, 8);
        at_ += used_ >> 3;
        pending_ >>= used_ & ~7u;  // used_ stays below 64
        used_ &= 7;
        if (at_ >= block_ + kFlushAt) Flush();
    }
    void PutCode(const Code& code) {
        for (unsigned from = 0; from < code.length; from += 32) {
            const unsigned count = std::min(32u, code.length - from);
            Put(code.Slice(from, count), count);
        }
    }
    // Ends the section: a partly filled byte is kept with zero filler bits.
    void Finish() {
        if (used_ > 0) *at_++ = static_cast<unsigned char>(pending_);
        pending_ = 0;
        used_ = 0;
        Flush();
    }

private:
    void Flush() {
        out_.append(reinterpret_cast<const char*>(block_), static_cast<std::size_t>(at_ - block_));
        at_ = block_;
    }
    static constexpr std::size_t kBlockSize = 16384;
    static constexpr std::size_t kFlushAt = kBlockSize - 16;

    std::string& out_;
    unsigned char block_[kBlockSize];
    unsigned char* at_;
    std::uint64_t pending_ = 0;
    unsigned used_ = 0;
};

void writeDataBits(std::string_view data, const Codes& codes, BitWriter& writer, const YieldHook& yield) {
    unsigned longest = 0;
    std::array<std::uint64_t, 256> word{};
    std::array<std::uint8_t, 256> length{};
    for (int v = 0; v < 256; ++v) {
        length[v] = codes[v].length;
        word[v] = codes[v].words[0];
        longest = std::max<unsigned>(longest, codes[v].length);
    }
    const unsigned char* bytes = bytesOf(data);
    for (std::size_t start = 0; start < data.size(); start += kBitsYieldInterval) {
        if (yield) yield();
        const std::size_t end = std::min(data.size(), start + kBitsYieldInterval);
        if (longest <= 28) {
            std::size_t x = start;
            for (; x + 2 <= end; x += 2) {
                const unsigned char b0 = bytes[x], b1 = bytes[x + 1];
                writer.Put(word[b0] | (word[b1] << length[b0]), length[b0] + length[b1]);
            }
            if (x < end) writer.Put(word[bytes[x]], length[bytes[x]]);
        } else {
            for (std::size_t x = start; x < end; ++x) writer.PutCode(codes[bytes[x]]);
        }
    }
}

void putLittleEndian(unsigned char* at, std::uint64_t value, int size) {
    for (int k = 0; k < size; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

// ---------------------------------------------------------------- decoder

// The code tree rebuilt from the transmitted codes. Refuses (identification error)
// a table that is not a prefix code, holds no code or needs more than 512 nodes.
class DecodeTree {
public:
    static constexpr std::int16_t kNone = -1;

    DecodeTree() { AddNode(); }

    void AddCodeToTree(int value, const unsigned char* codeBits, std::size_t firstBit, unsigned length) {
        int node = 0;
        for (unsigned k = 0; k < length; ++k) {
            if (value_[node] != kNone) raiseIdentificationError();  // passes through a leaf
            const std::size_t bit = firstBit + k;
            const bool one = (codeBits[bit >> 3] >> (bit & 7)) & 1;
            std::int16_t child = one ? one_[node] : zero_[node];
            if (child == kNone) {
                child = AddNode();  // may move the vectors: no references across it
                (one ? one_ : zero_)[static_cast<std::size_t>(node)] = child;
            }
            node = child;
        }
        if (value_[node] != kNone || one_[node] != kNone || zero_[node] != kNone) raiseIdentificationError();
        value_[node] = static_cast<std::int16_t>(value);
        longest_ = std::max(longest_, length);
    }

    std::int16_t Child(int node, unsigned bit) const { return bit ? one_[node] : zero_[node]; }
    std::int16_t Value(int node) const { return value_[node]; }
    unsigned Longest() const { return longest_; }

private:
    std::int16_t AddNode() {
        if (static_cast<int>(value_.size()) >= kMaxTreeNodes) raiseIdentificationError();
        one_.push_back(kNone);
        zero_.push_back(kNone);
        value_.push_back(kNone);
        return static_cast<std::int16_t>(value_.size() - 1);
    }

    std::vector<std::int16_t> one_, zero_, value_;
    unsigned longest_ = 0;
};

// A lookup table on the next `bits` data bits: each entry is a byte value with its
// code length, a tree node to continue from bit by bit (codes longer than the table),
// or a dead end (the bits lead off the tree).
class DecodeTable {
public:
    enum Kind : std::uint32_t { kLeaf = 0, kDeeper = 1, kDeadEnd = 2 };

    DecodeTable(const DecodeTree& tree, unsigned bits) : bits_(bits), entries_(std::size_t{1} << bits) {
        Fill(tree, 0, 0, 0);
    }

    unsigned Bits() const { return bits_; }
    std::uint32_t operator[](std::uint64_t index) const { return entries_[index]; }

    static Kind KindOf(std::uint32_t e) { return static_cast<Kind>(e >> 24); }
    static unsigned LengthOf(std::uint32_t e) { return (e >> 16) & 0xFF; }
    static unsigned PayloadOf(std::uint32_t e) { return e & 0xFFFF; }

private:
    static std::uint32_t Make(Kind kind, unsigned length, unsigned payload) {
        return (static_cast<std::uint32_t>(kind) << 24) | (length << 16) | payload;
    }
    void FillAll(std::uint32_t prefix, unsigned depth, std::uint32_t entry) {
        for (std::size_t x = prefix; x < entries_.size(); x += std::size_t{1} << depth) entries_[x] = entry;
    }
    void Fill(const DecodeTree& tree, int node, std::uint32_t prefix, unsigned depth) {
        if (node == DecodeTree::kNone) return FillAll(prefix, depth, Make(kDeadEnd, depth, 0));
        if (tree.Value(node) != DecodeTree::kNone)
            return FillAll(prefix, depth, Make(kLeaf, depth, static_cast<unsigned>(tree.Value(node))));
        if (depth == bits_) return FillAll(prefix, depth, Make(kDeeper, depth, static_cast<unsigned>(node)));
        Fill(tree, tree.Child(node, 0), prefix, depth + 1);
        Fill(tree, tree.Child(node, 1), prefix | (1u << depth), depth + 1);
    }

    unsigned bits_;
    std::vector<std::uint32_t> entries_;
};

constexpr unsigned kTableBits = 11;

// Reads the data bits: `Decode` fills `out` up to `limit` and returns where it stopped.
class DataDecoder {
public:
    DataDecoder(const DecodeTree& tree, const unsigned char* begin, const unsigned char* end)
        : tree_(tree), table_(tree, std::min(tree.Longest(), kTableBits)), in_(begin), end_(end), nextYield_(begin) {}

    unsigned char* Decode(unsigned char* out, unsigned char* limit, const YieldHook& yield) {
        const unsigned char*& nextYield = nextYield_;
        // Fast path: refill 8 bytes at a time while they exist, with every code short
        // enough to fit the refilled bits.
        if (tree_.Longest() <= 56) {
            const std::uint64_t mask = (std::uint64_t{1} << table_.Bits()) - 1;
            const unsigned longest = tree_.Longest();
            while (out < limit && end_ - in_ >= 8) {
                if (in_ >= nextYield) {
                    if (yield) yield();
                    nextYield += kBitsYieldInterval;
                }
                std::uint64_t word;
                std::memcpy(&word, in_, 8);
                buffer_ |= word << used_;
                in_ += (63 - used_) >> 3;
                used_ |= 56;
                while (used_ >= longest && out < limit) {
                    const std::uint32_t e = table_[buffer_ & mask];
                    if (DecodeTable::KindOf(e) == DecodeTable::kLeaf) {
                        *out++ = static_cast<unsigned char>(DecodeTable::PayloadOf(e));
                        const unsigned length = DecodeTable::LengthOf(e);
                        buffer_ >>= length;
                        used_ -= length;
                    } else if (!DecodeDeeper(e, out)) {
                        return out;
                    }
                }
            }
        }
        // The rest bit by bit, as far as the data goes.
        int node = 0;
        while (out < limit) {
            if (used_ == 0) {
                if (in_ == end_) break;
                if (in_ >= nextYield) {
                    if (yield) yield();
                    nextYield += kBitsYieldInterval;
                }
                buffer_ = *in_++;
                used_ = 8;
            }
            node = tree_.Child(node, buffer_ & 1);
            buffer_ >>= 1;
            --used_;
            if (node == DecodeTree::kNone) break;
            if (tree_.Value(node) != DecodeTree::kNone) {
                *out++ = static_cast<unsigned char>(tree_.Value(node));
                node = 0;
            }
        }
        return out;
    }

private:
    // A table entry that is not a whole code: walk on from its node (the buffer holds
    // the whole code), or stop at a dead end. False when decoding must stop.
    bool DecodeDeeper(std::uint32_t e, unsigned char*& out) {
        if (DecodeTable::KindOf(e) == DecodeTable::kDeadEnd) return false;
        int node = static_cast<int>(DecodeTable::PayloadOf(e));
        unsigned length = DecodeTable::LengthOf(e);
        while (tree_.Value(node) == DecodeTree::kNone) {
            node = tree_.Child(node, (buffer_ >> length) & 1);
            ++length;
            if (node == DecodeTree::kNone) return false;
        }
        *out++ = static_cast<unsigned char>(tree_.Value(node));
        buffer_ >>= length;
        used_ -= length;
        return true;
    }

    const DecodeTree& tree_;
    DecodeTable table_;
    const unsigned char* in_;
    const unsigned char* end_;
    const unsigned char* nextYield_;  // the input position of the next yield
    std::uint64_t buffer_ = 0;
    unsigned used_ = 0;
};

}  // namespace

void AppendHuffmanEncoded(std::string& out, std::string_view data, const YieldHook& yield) {
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw RuntimeError(6, "Overflow", "HuffmanEncode()");
    const std::string_view he0(reinterpret_cast<const char*>(kHE0), 4);
    if (data.empty()) {
        out.append(he0);
        return;
    }

    const Counts counts = countBytes(data, yield);
    const Codes codes = buildCodes(counts);
    std::uint64_t dataBits = 0, codeBits = 0;
    int n = 0;
    for (int v = 0; v < 256; ++v) {
        dataBits += std::uint64_t{codes[v].length} * static_cast<std::uint64_t>(counts[v]);
        codeBits += codes[v].length;
        if (codes[v].length > 0) ++n;
    }
    const std::uint64_t dataBytes = (dataBits + 7) / 8;
    // The reservations leave room for a few more bytes that callers add (check bytes).
    constexpr std::size_t kRoomAfter = 16;
    if (dataBytes == 0 || dataBytes > data.size()) {
        out.reserve(out.size() + 4 + data.size() + kRoomAfter);
        out.append(he0).append(data);
        return;
    }

    out.reserve(out.size() + kHeaderSize + 2 * static_cast<std::size_t>(n) + (codeBits + 7) / 8 + dataBytes +
                kRoomAfter);
    unsigned char header[kHeaderSize + 2 * 256];
    std::memcpy(header, kHE3, 4);
    header[4] = checksumFromCounts(counts);
    putLittleEndian(header + 5, data.size(), 4);
    putLittleEndian(header + 9, static_cast<std::uint64_t>(n), 2);
    unsigned char* pair = header + kHeaderSize;
    for (int v = 0; v < 256; ++v) {
        if (codes[v].length == 0) continue;
        *pair++ = static_cast<unsigned char>(v);
        *pair++ = codes[v].length;
    }
    out.append(reinterpret_cast<const char*>(header), static_cast<std::size_t>(pair - header));
    {
        BitWriter codeWriter(out);
        for (int v = 0; v < 256; ++v) codeWriter.PutCode(codes[v]);
        codeWriter.Finish();
    }
    BitWriter dataWriter(out);
    writeDataBits(data, codes, dataWriter, yield);
    dataWriter.Finish();
}

std::string HuffmanEncode(std::string_view data, const YieldHook& yield) {
    std::string out;
    AppendHuffmanEncoded(out, data, yield);
    return out;
}

std::string HuffmanDecode(std::string_view data, std::int16_t& errorNumber, const YieldHook& yield) {
    if (startsWith(data, kHE0)) return std::string(data.substr(4));
    if (!startsWith(data, kHE3) || data.size() < kHeaderSize) raiseIdentificationError();

    const unsigned char* d = bytesOf(data);
    const std::uint8_t checksum = d[4];
    const auto length = static_cast<std::int32_t>(std::uint32_t{d[5]} | std::uint32_t{d[6]} << 8 |
                                                  std::uint32_t{d[7]} << 16 | std::uint32_t{d[8]} << 24);
    const auto n = static_cast<std::int16_t>(d[9] | d[10] << 8);
    if (length <= 0 || n < 1 || n > 256) raiseIdentificationError();
    const std::size_t tableEnd = kHeaderSize + 2 * static_cast<std::size_t>(n);
    if (data.size() < tableEnd) raiseIdentificationError();

    std::array<unsigned, 256> lengths{};
    std::size_t codeBits = 0;
    for (std::size_t at = kHeaderSize; at < tableEnd; at += 2) lengths[d[at]] = d[at + 1];
    for (unsigned l : lengths) codeBits += l;
    if (codeBits == 0) raiseIdentificationError();
    const std::size_t dataStart = tableEnd + (codeBits + 7) / 8;
    if (data.size() < dataStart) raiseIdentificationError();

    DecodeTree tree;
    std::size_t bit = 0;
    for (int v = 0; v < 256; ++v) {
        if (lengths[v] == 0) continue;
        tree.AddCodeToTree(v, d + tableEnd, bit, lengths[v]);
        bit += lengths[v];
    }

    // Every code is at least one bit long, which bounds the output by the data bits.
    // The bytes are decoded into a small block and appended a block at a time.
    const std::size_t dataSize = data.size() - dataStart;
    const std::size_t expected = static_cast<std::size_t>(length);
    std::string out;
    out.reserve(std::min(expected, dataSize * 8));
    DataDecoder decoder(tree, d + dataStart, d + data.size());
    unsigned char block[16384];
    while (out.size() < expected) {
        const std::size_t wanted = std::min(sizeof block, expected - out.size());
        const unsigned char* end = decoder.Decode(block, block + wanted, yield);
        out.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(end - block));
        if (end < block + wanted) break;  // the data bits ended or left the tree
    }

    if (out.size() != expected || checksumOf(out, yield) != checksum) errorNumber = kChecksumError;
    return out;
}

std::string CompressText(std::string_view text, const YieldHook& yield) {
    return HuffmanEncode(text, yield);
}

std::string DecompressText(std::string_view text, std::int16_t& errorNumber, const YieldHook& yield) {
    return HuffmanDecode(text, errorNumber, yield);
}

}  // namespace relaydesk::cipher
