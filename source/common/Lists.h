#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

/** An immutable sequence with value semantics. A list is built whole (from a generator, a brace
    list, or by combining other lists); every combinator returns a new list. The only in-place
    change is the reference form of forEach.
*/
template <typename T>
class list
{
public:
    list() = default;

    list (std::initializer_list<T> elements) : items (elements) {}

    /** Element i is generator (i); the generator is called once per index, in ascending order. */
    list (size_t size, std::function<T (size_t)> generator)
        : items (size)
    {
        for (size_t i = 0; i < size; ++i)
            items[i] = generator (i);
    }

    size_t size() const noexcept { return items.size(); }

    /** Unchecked access: the index must be below size(). */
    const T& operator[] (size_t index) const noexcept { return items[index]; }

    /** Calls the visitor with a copy of each element, in index order. */
    void forEach (std::function<void (T)> visitor) const
    {
        for (const auto& item : items)
            visitor (item);
    }

    /** Calls the visitor with a reference to each element, in index order, so it may change it. */
    void forEach (std::function<void (T&)> visitor)
    {
        const auto count = items.size();

        for (size_t i = 0; i < count; ++i)
            visitor (items.at (i));
    }

    list operator+ (const list& other) const
    {
        list result (*this);
        result.items.insert (result.items.end(), other.items.begin(), other.items.end());
        return result;
    }

    template <typename U>
    list<U> map (std::function<U (T)> function) const
    {
        list<U> result;
        result.items.resize (items.size());

        for (size_t i = 0; i < items.size(); ++i)
            result.items[i] = function (items[i]);

        return result;
    }

    /** Element-wise conversion to U; for U = T an independent copy. */
    template <typename U>
    list<U> to() const
    {
        return map<U> ([] (T item) { return static_cast<U> (item); });
    }

    /** The list of pairs (first[i], second[i]) of two lists of equal length. */
    template <typename A, typename B>
    class pair_list : public list<std::pair<A, B>>
    {
    public:
        pair_list (list<A> first, list<B> second)
        {
            if (first.size() != second.size())
                throw std::runtime_error ("Pairing error: list sizes differ");

            this->items.reserve (first.size());

            for (size_t i = 0; i < first.size(); ++i)
                this->items.emplace_back (first[i], second[i]);
        }

        template <typename R>
        list<R> map (std::function<R (A, B)> function) const
        {
            list<R> result;
            result.items.reserve (this->items.size());

            for (const auto& pair : this->items)
                result.items.push_back (function (pair.first, pair.second));

            return result;
        }
    };

    /** The elements as a plain vector. */
    const std::vector<T>& vector() const noexcept { return items; }

protected:
    template <typename>
    friend class list;

    std::vector<T> items;
};

/** The growable companion of list, changed in place; used for bookkeeping where order of arrival
    matters (oldest at the front). The mutators return the list after the change; within the
    capacity set by reserve they never allocate.
*/
template <typename T>
class mutable_list
{
public:
    mutable_list() = default;

    void reserve (size_t capacity) { items.reserve (capacity); }

    size_t capacity() const noexcept { return items.capacity(); }

    const mutable_list& append (T item)
    {
        items.push_back (std::move (item));
        return *this;
    }

    /** Removes every element equal to item, keeping the order of the rest. */
    const mutable_list& eraseItem (const T& item)
    {
        for (size_t i = 0; i < items.size();)
        {
            if (items[i] == item)
                items.erase (items.begin() + (std::ptrdiff_t) i);
            else
                ++i;
        }

        return *this;
    }

    /** Removes the element at index, which must be below size(). */
    const mutable_list& eraseAt (size_t index)
    {
        items.erase (items.begin() + (std::ptrdiff_t) index);
        return *this;
    }

    size_t size() const noexcept { return items.size(); }

    /** Unchecked access: the index must be below size(). */
    const T& operator[] (size_t index) const noexcept { return items[index]; }

    void clear() noexcept { items.clear(); }

private:
    std::vector<T> items;
};
