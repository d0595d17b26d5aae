#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brak {

// Overwrites size bytes at data with zeros: the one clearing routine of the program, for every buffer
// that held secret material before it is released and for the small values of the field's hot loops.
// Unlike a plain memset before a free, the compiler may not drop the stores as dead: they are followed by
// a barrier that takes the buffer's address and may read all memory, which is the guarantee of
// explicit_bzero, kept inline so that clearing a 32-byte value costs a few stores rather than a call.
inline void secure_clear(void* data, std::size_t size) noexcept {
  if (size == 0) return;
  std::memset(data, 0, size);
  asm volatile("" : : "r"(data) : "memory");
}
inline void secure_clear(std::span<std::uint8_t> bytes) noexcept {
  secure_clear(bytes.data(), bytes.size());
}

// Clears the whole buffer of a text that held secret material (its spare capacity too, and the bytes
// inside the object itself for a short text), then empties it, ready to be freed.
inline void secure_clear(std::string& text) noexcept {
  secure_clear(text.data(), text.capacity());
  text.clear();
}

// Clears every text of a list in place, as above.
inline void secure_clear(std::vector<std::string>& texts) noexcept {
  for (std::string& text : texts)
    secure_clear(text);
}

// Clears a text, or a list of texts, when the scope that holds it ends, on every path out of it. The clear
// runs after a return statement has made the returned value, so a function may return the variable moved
// (`return std::move(text);`, or `return *std::move(result);` for the value inside a Result): the caller
// takes its buffer, and the clear wipes what the move leaves behind (the inline bytes of a short text).
// Never return the variable, or the object that holds it, by name: the returned object may then be the
// variable itself (copy elision), and the clear would empty the value returned.
template <class T>
class ScopedClear {
 public:
  explicit ScopedClear(T& value) noexcept : value_(value) {}
  ~ScopedClear() { secure_clear(value_); }
  ScopedClear(const ScopedClear&) = delete;
  ScopedClear& operator=(const ScopedClear&) = delete;

 private:
  T& value_;
};

// An allocator that clears every block before handing it back, so that a container of secret material
// leaves nothing behind when it grows, shrinks or ends.
template <class T>
struct ClearingAllocator {
  using value_type = T;

  ClearingAllocator() noexcept = default;
  template <class U>
  ClearingAllocator(const ClearingAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

  [[nodiscard]] T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* data, std::size_t count) noexcept {
    secure_clear(data, count * sizeof(T));
    std::allocator<T>{}.deallocate(data, count);
  }

  friend bool operator==(const ClearingAllocator&, const ClearingAllocator&) noexcept { return true; }
};

// Secret text and secret bytes. Their heap blocks are cleared on release by the allocator. A short text
// kept inside the string object itself (up to 15 bytes) lives where the object lives: it is cleared with
// the block of a clearing container that holds the object, or by the stack clear before exit.
using SecretString = std::basic_string<char, std::char_traits<char>, ClearingAllocator<char>>;
template <class T>
using SecretVector = std::vector<T, ClearingAllocator<T>>;
using SecretBytes = SecretVector<unsigned char>;

// Clears a secret text's whole buffer and empties it, as for a plain text above: its heap block would be
// cleared on release anyway, but the inline bytes of a short text, and a value that the scope no longer
// needs, are cleared now (so that ScopedClear takes a secret text too).
inline void secure_clear(SecretString& text) noexcept {
  secure_clear(text.data(), text.capacity());
  text.clear();
}

// The storage that a secret is written into where its final owner keeps it, so that no other copy of it
// is made on the way: a clearing container of bytes or characters of the owner's type (SecretString,
// SecretBytes, or a caller's own whose allocator clears). The writer sizes it, writes the bytes in place
// and may shorten it; on a way out with an error it clears what it wrote.
class SecretRoom {
 public:
  template <class Bytes>
  explicit SecretRoom(Bytes& bytes) noexcept
      : owner_(&bytes),
        resize_([](void* owner, std::size_t size) {
          Bytes& held = *static_cast<Bytes*>(owner);
          held.resize(size);
          return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(held.data()), held.size());
        }),
        clear_([](void* owner) noexcept {
          Bytes& held = *static_cast<Bytes*>(owner);
          secure_clear(held.data(), held.size());
          held.clear();
        }) {
    static_assert(sizeof(typename Bytes::value_type) == 1, "a room holds bytes");
  }

  // The room made size bytes long, its first bytes kept when it was longer: where to write them.
  [[nodiscard]] std::span<std::uint8_t> resize(std::size_t size) const { return resize_(owner_, size); }

  // Clears every byte of the room and empties it.
  void clear() const noexcept { clear_(owner_); }

 private:
  void* owner_;
  std::span<std::uint8_t> (*resize_)(void*, std::size_t);
  void (*clear_)(void*) noexcept;
};

}  // namespace brak
