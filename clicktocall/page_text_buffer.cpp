/*
 * Backs a growing char16_t text with one anonymous private mapping. Reserve maps or remaps it to a
 * page-rounded size and asks for huge pages once the size reaches 2 MiB. Extend hands out room at
 * the end, growing the mapping at least twofold when it runs short, and the destructor unmaps it.
 */
#include "clicktocall/page_text_buffer.h"

#include <sys/mman.h>

#include <algorithm>

namespace clicktocall {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

PageTextBuffer::~PageTextBuffer() {
    if (m_data != nullptr) {
        munmap(m_data, m_mappedBytes);
    }
}

bool PageTextBuffer::Reserve(std::size_t units) {
    // Caps units so that neither the byte count nor its rounding up to a huge page can wrap past
    // SIZE_MAX.
    if (units > (SIZE_MAX - kHugePage) / sizeof(char16_t)) {
        return false;
    }
    // A small page would only pay for zeroing a huge page it does not fill.
    const std::size_t wanted = std::max<std::size_t>(units, 1) * sizeof(char16_t);
    // Example: 1,048,576 units are 2 MiB and take huge pages; 1,000 units are 2,000 bytes, which
    // round up to one 4096-byte page.
    const bool huge = wanted >= kHugePage;
    const std::size_t bytes = RoundUp(wanted, huge ? kHugePage : kPage);
    if (bytes <= m_mappedBytes) {
        return true;
    }
    // Later reservations may move the contents (MREMAP_MAYMOVE), so pointers from Data or Extend
    // go stale after any growth.
    void* mapped = m_data == nullptr ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                     : mremap(m_data, m_mappedBytes, bytes, MREMAP_MAYMOVE);
    if (mapped == MAP_FAILED) {
        return false;
    }
    if (huge) {
        // Only advice: where huge pages are switched off the mapping works as it is.
        madvise(mapped, bytes, MADV_HUGEPAGE);
    }
    m_data = static_cast<char16_t*>(mapped);
    m_mappedBytes = bytes;
    return true;
}

char16_t* PageTextBuffer::Extend(std::size_t count) {
    if (count > SIZE_MAX / 2 - m_size) {
        return nullptr;
    }
    const std::size_t needed = m_size + count;
    // Growing to at least twice the current capacity keeps appends amortised; on failure m_size is
    // left unchanged.
    if (needed * sizeof(char16_t) > m_mappedBytes && !Reserve(std::max(needed, 2 * m_mappedBytes / sizeof(char16_t)))) {
        return nullptr;
    }
    char16_t* at = m_data + m_size;
    m_size = needed;
    return at;
}

}  // namespace clicktocall
