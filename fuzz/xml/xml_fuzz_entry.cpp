/*
 * Parses one input as XML, walks every element it built while calling the readers' lookups on
 * each, then runs the protocol's answer check on the same text. All results are discarded.
 */
#include "fuzz/xml/xml_fuzz_entry.h"

#include <string_view>
#include <vector>

#include "service/protocol.h"
#include "service/xml_reader.h"

namespace {

// Visits the tree without recursion so that a deep document cannot exhaust the stack.
void Walk(const XmlElement& root) {
    // Each popped element pushes its children, so every element is visited, depth first with the
    // last child first.
    std::vector<XmlElement> pending{root};
    while (!pending.empty()) {
        const XmlElement element = pending.back();
        pending.pop_back();
        (void)element.Attribute("failed");
        (void)element.Text(0);
        (void)element.RawSection(0);
        int position = 0;
        (void)element.Child("contact", &position);
        for (int i = 0; i < element.ChildCount(); ++i) pending.push_back(element.ChildAt(i));
    }
}

}  // namespace

int FuzzXmlOnce(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Walk(XmlParse(text));
    (void)AnswerOutcome(text, true, true);
    return 0;
}
