#pragma once

#include <cstddef>
#include <string_view>

// Storage for the text of a page file: one anonymous mapping that is asked to be backed
// by huge pages and grows by remapping. A page of megabytes held in ordinary 4 KiB pages
// costs a page fault for each of them when it is first written, and on a virtual machine
// those faults take longer than reading and marking the page.
namespace clicktocall {

class PageTextBuffer {
public:
    PageTextBuffer() = default;
    ~PageTextBuffer();
    PageTextBuffer(const PageTextBuffer&) = delete;
    PageTextBuffer& operator=(const PageTextBuffer&) = delete;

    // Room for `units` characters in all; false when the memory cannot be had.
    bool Reserve(std::size_t units);
    // `count` more characters at the end, to be written by the caller; nullptr when the
    // memory cannot be had.
    char16_t* Extend(std::size_t count);
    bool Append(char16_t c) {
        char16_t* at = Extend(1);
        if (at != nullptr) {
            *at = c;
        }
        return at != nullptr;
    }
    void Clear() { m_size = 0; }

    char16_t* Data() { return m_data; }
    std::size_t Size() const { return m_size; }
    std::u16string_view View() const { return {m_data, m_size}; }

private:
    char16_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mappedBytes = 0;
};

}  // namespace clicktocall
