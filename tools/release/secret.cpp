// Guarded memory for secrets, through libsodium.
#include "tools/release/secret.h"

#include <sodium.h>

#include <new>

#include "tools/release/files.h"

void StartSodium() {
    if (sodium_init() < 0) throw Failure("cannot start libsodium, which signing needs");
}

Secret::Secret(size_t size) : size_(size) {
    StartSodium();
    data_ = static_cast<uint8_t*>(sodium_malloc(size));
    if (!data_) throw std::bad_alloc();
    sodium_memzero(data_, size);
}

// sodium_free wipes the memory before it gives it back.
Secret::~Secret() {
    if (data_) sodium_free(data_);
}

Secret::Secret(Secret&& other) noexcept : used(other.used), data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = other.used = 0;
}
