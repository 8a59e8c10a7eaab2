/*
 * Interns names so that each has one Symbol per table. A lookup packs the name, whole or as base
 * and suffix, with its hash into a Key; slot_of probes for it, and add fills the empty slot it
 * found when the name is new. The slots hold positions in entries_, which equal the symbols'
 * indices, so growing the slots leaves symbols and numbering alone.
 */
#include "core/symbol.h"

#include <cstring>

#include "core/arena.h"

namespace ombrel {

namespace {

constexpr std::uint64_t kMultiplier = 0x100000001b3ULL;

// A polynomial in the bytes: the hash of a name followed by a suffix follows from the name's hash and
// the suffix alone.
std::uint64_t extend(std::uint64_t hash, std::string_view text) {
  // Adding 1 makes a zero byte count: without it, a name of one NUL would hash to 0 like the empty
  // name. Going on from the hash of "ab" with "c" gives the hash of "abc".
  for (unsigned char c : text) hash = hash * kMultiplier + c + 1;
  return hash;
}

// Spreads the polynomial over the slots.
std::size_t spread(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

}  // namespace

SymbolTable::SymbolTable(Arena& arena) : arena_(arena) {
  // The slot count must stay a power of two, because slot_of takes size - 1 as its mask.
  slots_.assign(8192, -1);
  entries_.reserve(4096);
  // The static symbols go in first and in table order, so that each one's index is also its
  // position in entries_. No name may occur twice here, as a repeat would take over the earlier
  // one's slot.
  for (const Symbol& s : kStaticSymbols) {
    const Key key{s.name, {}, extend(0, s.name)};
    const std::size_t slot = slot_of(key);
    slots_[slot] = static_cast<std::int64_t>(entries_.size());
    entries_.push_back({&s, key.hash});
    ++counter_;
  }
}

std::size_t SymbolTable::slot_of(const Key& key) const {
  const std::size_t mask = slots_.size() - 1;
  const std::size_t size = key.head.size() + key.tail.size();
  // Ends because at least half the slots are empty. Entries are never removed, so the first empty
  // slot proves that the name is absent.
  for (std::size_t i = spread(key.hash) & mask;; i = (i + 1) & mask) {
    const std::int64_t at = slots_[i];
    if (at < 0) return i;
    const Entry& e = entries_[static_cast<std::size_t>(at)];
    const std::string_view name = e.symbol->name;
    // The size test must come before the substr calls: it ensures that the head's length lies
    // within the name, and substr throws on a start past the end.
    if (e.hash == key.hash && name.size() == size && name.substr(0, key.head.size()) == key.head &&
        name.substr(key.head.size()) == key.tail)
      return i;
  }
}

const Symbol* SymbolTable::lookup(const Key& key) const {
  const std::int64_t at = slots_[slot_of(key)];
  return at < 0 ? nullptr : entries_[static_cast<std::size_t>(at)].symbol;
}

// The slot must come from slot_of for the same key with no add in between, since growing moves the
// entries to other slots.
const Symbol* SymbolTable::add(const Key& key, std::size_t slot) {
  std::string_view text;
  if (const std::size_t size = key.head.size() + key.tail.size(); size > 0) {
    // The symbol outlives the call, so it gets its own copy of the text, with head and tail
    // joined.
    char* p = static_cast<char*>(arena_.allocate(size, 1));
    if (!key.head.empty()) std::memcpy(p, key.head.data(), key.head.size());
    if (!key.tail.empty()) std::memcpy(p + key.head.size(), key.tail.data(), key.tail.size());
    text = {p, size};
  }
  const Symbol* s = arena_.make<Symbol>(text, counter_);
  slots_[slot] = static_cast<std::int64_t>(entries_.size());
  entries_.push_back({s, key.hash});
  ++counter_;
  // Runs after the new entry is stored, so the rebuild includes it. With 8192 slots, the 4097th
  // symbol doubles them to 16384.
  if (entries_.size() * 2 > slots_.size()) grow();
  return s;
}

void SymbolTable::grow() {
  std::vector<std::int64_t> old(slots_.size() * 2, -1);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = 0; at < entries_.size(); ++at) {
    // Uses the stored hashes and compares no names, since the entries are already distinct; any
    // free slot on the probe path will do.
    std::size_t i = spread(entries_[at].hash) & mask;
    while (slots_[i] >= 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::int64_t>(at);
  }
}

const Symbol* SymbolTable::intern(std::string_view name) {
  const Key key{name, {}, extend(0, name)};
  const std::size_t slot = slot_of(key);
  if (slots_[slot] >= 0) return entries_[static_cast<std::size_t>(slots_[slot])].symbol;
  return add(key, slot);
}

const Symbol* SymbolTable::find(std::string_view name) const { return lookup({name, {}, extend(0, name)}); }

SymbolTable::Key SymbolTable::suffixed(const Symbol* base, std::string_view suffix) const {
  const auto i = static_cast<std::size_t>(base->index);
  // A symbol from elsewhere (a static one of another table is the same object) is hashed from its text.
  const std::uint64_t hash =
      i < entries_.size() && entries_[i].symbol == base ? entries_[i].hash : extend(0, base->name);
  // The hash equals that of the joined text, so "f" with suffix "_1" finds the same symbol as
  // intern("f_1"). The key only views both parts, so they must stay alive while it is used.
  return {base->name, suffix, extend(hash, suffix)};
}

const Symbol* SymbolTable::intern_suffixed(const Symbol* base, std::string_view suffix) {
  const Key key = suffixed(base, suffix);
  const std::size_t slot = slot_of(key);
  if (slots_[slot] >= 0) return entries_[static_cast<std::size_t>(slots_[slot])].symbol;
  return add(key, slot);
}

const Symbol* SymbolTable::find_suffixed(const Symbol* base, std::string_view suffix) const {
  return lookup(suffixed(base, suffix));
}

}  // namespace ombrel
