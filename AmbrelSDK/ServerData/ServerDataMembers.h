#pragma once
// The members of a server data object: kept in the order they were added (as
// the JSON library's ordered map keeps them), found through a hash index once
// an object is larger than a handful of members. An answer may hold objects of
// hundreds of thousands of members; a lookup by scanning made reading one of
// them quadratic.
//
// The index holds positions, not keys, so moving the members (the vector
// growing) leaves it valid. Every mutation that the JSON library makes goes
// through the operations below and keeps the index up to date; const lookups
// never change it, so a tree may be read from any thread that may read it.
// Removal renumbers the members after the removed one, so it rebuilds the
// index (as the ordered map it replaces, removal is linear).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Counts the key comparisons and index probes of member lookups (for the
// tests of the lookups' cost).
inline uint64_t& ServerDataMemberProbes()
{
    static thread_local uint64_t probes = 0;
    return probes;
}

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class ServerDataMembers : public std::vector<std::pair<const Key, T>, Allocator>
{
public:
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    using key_compare = std::equal_to<>;

    // Objects this small are scanned: an index costs more than it saves.
    static constexpr size_type kIndexedFrom = 16;

    ServerDataMembers() noexcept(noexcept(Container())) : Container{} {}
    explicit ServerDataMembers(const Allocator& alloc) : Container{alloc} {}
    template <class It>
    ServerDataMembers(It first, It last, const Allocator& alloc = Allocator()) : Container{first, last, alloc}
    {
        Reindex();
    }
    ServerDataMembers(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : Container{init, alloc}
    {
        Reindex();
    }

    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    iterator find(const K& key)
    {
        return this->begin() + std::ptrdiff_t(Position(key));
    }
    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    const_iterator find(const K& key) const
    {
        return this->begin() + std::ptrdiff_t(Position(key));
    }
    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    size_type count(const K& key) const
    {
        return Position(key) == this->size() ? 0 : 1;
    }
    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    T& at(const K& key)
    {
        const size_type at = Position(key);
        if (at == this->size())
            throw std::out_of_range("key not found");
        return (*this)[at].second;
    }
    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    const T& at(const K& key) const
    {
        const size_type at = Position(key);
        if (at == this->size())
            throw std::out_of_range("key not found");
        return Container::operator[](at).second;
    }
    using Container::operator[];
    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    T& operator[](K&& key)
    {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    const T& operator[](const K& key) const
    {
        return at(key);
    }

    // A key that is there keeps its place and its value.
    template <class K, class V>
        requires std::is_convertible_v<const K&, std::string_view>
    std::pair<iterator, bool> emplace(K&& key, V&& value)
    {
        const size_type at = Position(key);
        if (at != this->size())
            return {this->begin() + std::ptrdiff_t(at), false};
        Container::emplace_back(std::forward<K>(key), std::forward<V>(value));
        Added();
        return {std::prev(this->end()), true};
    }
    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, value.second); }
    template <class InputIt>
        requires std::is_convertible_v<typename std::iterator_traits<InputIt>::iterator_category,
                                       std::input_iterator_tag>
    void insert(InputIt first, InputIt last)
    {
        for (; first != last; ++first)
            insert(*first);
    }

    template <class K>
        requires std::is_convertible_v<const K&, std::string_view>
    size_type erase(const K& key)
    {
        const size_type at = Position(key);
        if (at == this->size())
            return 0;
        erase(this->begin() + std::ptrdiff_t(at));
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last)
    {
        const auto offset = std::distance(this->begin(), first);
        const auto removed = std::distance(first, last);
        if (removed == 0)
            return first;
        // The keys are const, so the members after the range are moved down by
        // destroying and rebuilding each in place.
        for (auto it = first; std::next(it, removed) != this->end(); ++it)
        {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, removed))};
        }
        Container::resize(this->size() - size_type(removed));
        Reindex();
        return this->begin() + offset;
    }
    void clear() noexcept
    {
        Container::clear();
        m_Slots.clear();
    }

private:
    static size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
    bool Indexed() const { return !m_Slots.empty(); }

    // The member's position, or size() when there is none.
    size_type Position(std::string_view key) const
    {
        uint64_t& probes = ServerDataMemberProbes();
        // An object grown by other means than these operations is scanned.
        if (!Indexed() || m_IndexedCount != this->size())
        {
            for (size_type at = 0; at < this->size(); ++at)
            {
                ++probes;
                if (std::string_view(Container::operator[](at).first) == key)
                    return at;
            }
            return this->size();
        }
        const size_t mask = m_Slots.size() - 1;
        for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask)
        {
            ++probes;
            const uint32_t entry = m_Slots[slot];
            if (entry == 0)
                return this->size();
            if (std::string_view(Container::operator[](entry - 1).first) == key)
                return entry - 1;
        }
    }
    void Place(size_type at)
    {
        const size_t mask = m_Slots.size() - 1;
        size_t slot = Hash(Container::operator[](at).first) & mask;
        while (m_Slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_Slots[slot] = uint32_t(at + 1);
    }
    // At most half the slots are taken.
    void Reindex()
    {
        m_Slots.clear();
        m_IndexedCount = 0;
        if (this->size() < kIndexedFrom)
            return;
        size_t slots = 64;
        while (slots < 2 * this->size())
            slots *= 2;
        m_Slots.assign(slots, 0);
        for (size_type at = 0; at < this->size(); ++at)
            Place(at);
        m_IndexedCount = this->size();
    }
    void Added()
    {
        if (!Indexed() || 2 * this->size() > m_Slots.size())
        {
            Reindex();
            return;
        }
        Place(this->size() - 1);
        m_IndexedCount = this->size();
    }

    std::vector<uint32_t> m_Slots; // position + 1 of a member, 0 for a free slot
    size_type m_IndexedCount = 0;
};
