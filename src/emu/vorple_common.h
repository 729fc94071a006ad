// Types every part of the engine shares: the error result and the growable array.
#ifndef VORPLE_COMMON_H
#define VORPLE_COMMON_H

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// An error is a constant message text; null means success. Texts are printed, never compared.
typedef const char* vorple_err_t;

// Growable array of trivially copyable elements. Resizing keeps the contents up to the smaller size.
template <class T>
class vorple_vector {
    static_assert(std::is_trivially_copyable<T>::value, "vorple_vector holds plain data");

public:
    vorple_vector() = default;
    ~vorple_vector() { std::free(begin_); }
    vorple_vector(const vorple_vector&) = delete;
    vorple_vector& operator=(const vorple_vector&) = delete;

    T* begin() const { return begin_; }
    T* end() const { return begin_ + size_; }
    size_t size() const { return size_; }

    vorple_err_t resize(size_t n)
    {
        if (n == 0) {
            clear();
            return nullptr;
        }
        if (n > (size_t)-1 / sizeof(T))
            return "Out of memory";
        void* p = std::realloc(begin_, n * sizeof(T));
        if (!p)
            return "Out of memory";
        begin_ = static_cast<T*>(p);
        size_ = n;
        return nullptr;
    }

    void clear()
    {
        std::free(begin_);
        begin_ = nullptr;
        size_ = 0;
    }

    T& operator[](size_t i) const
    {
        assert(i < size_);
        return begin_[i];
    }

private:
    T* begin_ = nullptr;
    size_t size_ = 0;
};

#endif
