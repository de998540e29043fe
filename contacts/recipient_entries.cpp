#include "contacts/recipient_entries.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/codepage/codepage.h"

// Collects labels under the prefix rule. The rule asks whether any entry taken so far
// begins with the new label; in a set ordered by capitals such an entry is the first one
// not below the label's capitals, so each label costs a logarithmic look-up.
class RecipientEntries::Builder {
public:
    void Add(std::u16string label) {
        std::u16string key = RecipientKey(label);
        auto it = m_taken.lower_bound(std::pair(key, std::u16string()));
        if (it != m_taken.end() && std::u16string_view(it->first).starts_with(key)) {
            return;
        }
        m_taken.emplace(std::move(key), std::move(label));
    }

    RecipientEntries Finish() {
        RecipientEntries entries;
        entries.m_labels.reserve(m_taken.size());
        entries.m_keys.reserve(m_taken.size());
        for (auto& [key, label] : m_taken) {
            entries.m_keys.push_back(key);
            entries.m_labels.push_back(label);
        }
        return entries;
    }

private:
    // By capitals, then by the label itself, so that the order is complete.
    std::set<std::pair<std::u16string, std::u16string>> m_taken;
};

RecipientEntries RecipientEntries::FromContacts(const ContactList& contacts) {
    Builder builder;
    for (const Contact* contact : contacts.SortedView()) {
        if (!contact->im.empty()) {
            builder.Add(contact->DisplayLabel());
        }
        for (const ContactPhone& phone : contact->phones) {
            if ((phone.type == "work:fixed" || phone.type == "home:fixed") && !phone.number.empty()) {
                builder.Add(platform::codepage::Utf8ToUtf16(contact->nick + " (" + phone.number + ")"));
            }
        }
    }
    return builder.Finish();
}

RecipientEntries RecipientEntries::FromLabels(const std::vector<std::u16string>& labels) {
    Builder builder;
    for (const std::u16string& label : labels) {
        builder.Add(label);
    }
    return builder.Finish();
}

RecipientEntries::Range RecipientEntries::Match(std::u16string_view text) const {
    if (text.empty()) {
        return {};
    }
    const std::u16string key = RecipientKey(text);
    const auto first = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    // The run ends at the first key that no longer begins with the text.
    const auto last = std::partition_point(first, m_keys.end(), [&key](const std::u16string& entry) {
        return std::u16string_view(entry).starts_with(key);
    });
    return {static_cast<std::size_t>(first - m_keys.begin()), static_cast<std::size_t>(last - m_keys.begin())};
}

std::vector<std::u16string> RecipientEntries::Matches(std::u16string_view text) const {
    const Range range = Match(text);
    return {m_labels.begin() + static_cast<std::ptrdiff_t>(range.first),
            m_labels.begin() + static_cast<std::ptrdiff_t>(range.last)};
}

std::vector<std::u16string> RecipientMatchesByRescan(const std::vector<std::u16string>& entries,
                                                     std::u16string_view text) {
    std::vector<std::u16string> matches;
    if (text.empty()) {
        return matches;
    }
    const std::u16string key = RecipientKey(text);
    for (const std::u16string& entry : entries) {
        if (RecipientKey(entry).starts_with(key)) {
            matches.push_back(entry);
        }
    }
    return matches;
}
