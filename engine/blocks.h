// Working arrays of the engine's table set-up over the memory module
// (allocate, reallocate, FreeMem), each freed at the end of its scope. Every
// allocation says whether the memory was there, so the engine needs neither
// exceptions nor the C++ run-time library. For trivially copyable T only:
// entries start zero and are moved as bytes.
#ifndef KORVAN_ENGINE_BLOCKS_H
#define KORVAN_ENGINE_BLOCKS_H

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "utility.h"

namespace korvan::engine {

// `count` entries, all zero; null (get() == nullptr) when the memory is not there.
template <typename T>
class Block {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit Block(size_t count)
        : data_(count <= SIZE_MAX / sizeof(T) ? static_cast<T*>(allocate(count * sizeof(T))) : nullptr)
    {
    }
    ~Block() { FreeMem(data_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    T* get() const { return data_; }
    T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_;
};

// An array that grows at its end.
template <typename T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowArray() = default;
    ~GrowArray() { FreeMem(data_); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    void pop_back() { --size_; }

    // Grows to `count` entries, the new ones zero (never shrinks); false
    // when the memory is not there, the array then unchanged.
    bool GrowTo(size_t count)
    {
        if (count <= size_)
            return true;
        if (count > capacity_ && !Reserve(count))
            return false;
        std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(T));
        size_ = count;
        return true;
    }
    bool push_back(const T& value)
    {
        if (size_ == capacity_ && !Reserve(size_ + 1))
            return false;
        data_[size_++] = value;
        return true;
    }

private:
    // Room for at least `count` entries, doubling so that growing one at a
    // time costs amortised constant work.
    bool Reserve(size_t count)
    {
        size_t grown = capacity_ < 16 ? 16 : capacity_;
        while (grown < count)
            grown = grown > SIZE_MAX / 2 / sizeof(T) ? count : grown * 2;
        if (grown > SIZE_MAX / sizeof(T))
            return false;
        auto* moved = static_cast<T*>(reallocate(data_, grown * sizeof(T)));
        if (moved == nullptr)
            return false;
        data_ = moved;
        capacity_ = grown;
        return true;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace korvan::engine

#endif
