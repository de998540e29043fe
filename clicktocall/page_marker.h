#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/page_document.h"

class TextTable;

// Turns telephone numbers in a page into tel:// call links. The page arrives as the
// browser serialised it (tag names in upper case); everything below the document
// operations is text work, done in one pass over the page however many numbers it holds.
namespace clicktocall {

inline constexpr std::u16string_view kCallLinkTitle = u"Ligar via corvane";
inline constexpr std::u16string_view kCallLinkOpening = u"<a title='Ligar via corvane' href='tel://";
inline constexpr std::u16string_view kCallLinkClosing = u"</a>";
inline constexpr std::u16string_view kMarkedBodyTest = u"<a title='Ligar via corvane'";
inline constexpr std::u16string_view kCompatibilityElementName = u"SKYPE_TOOLBAR";
inline constexpr std::u16string_view kCompatibleContent = u"SKYPE_TOOLBAR_PARSER_COMPATIBLE";
inline constexpr std::u16string_view kNumberCommentOpening = u"<!-- sphoneid telnr=\"";
inline constexpr std::u16string_view kNumberCommentEnd = u"-->";
inline constexpr std::u16string_view kNumberCommentClosing = u"<!-- sphoneid -->";

// Elements whose text is never marked, as the opening and closing texts searched
// case-sensitively in the serialised page. "<A " and "<SPAN " end with a space, so only
// elements with attributes match them.
struct SkippedElement {
    std::u16string_view opening;
    std::u16string_view closing;
};
inline constexpr std::array<SkippedElement, 9> kSkippedElements{{
    {u"<A ", u"</A>"},
    {u"<SCRIPT", u"</SCRIPT>"},
    {u"<OBJECT", u"</OBJECT>"},
    {u"<APPLET", u"</APPLET>"},
    {u"<IFRAME", u"</IFRAME>"},
    {u"<STYLE", u"</STYLE>"},
    {u"<SPAN ", u"</SPAN>"},
    {u"<PRE", u"</PRE>"},
    {u"<TEXTAREA", u"</TEXTAREA>"},
}};

// Space, ">", CR, LF, tab, ";", "º", "#" and ":".
bool AllowedBeforeNumber(char16_t c);

// True when `before` contains `opening` and no `closing` starts at or after its last
// occurrence.
bool InsideOpenElement(std::u16string_view before, std::u16string_view opening, std::u16string_view closing);

// The number to dial: the text without " ", "-", "(" and ")".
std::u16string DialDigits(std::u16string_view shown);

// "<a title='Ligar via corvane' href='tel://" digits "'>" shown "</a>".
std::u16string CallLink(std::u16string_view digits, std::u16string_view shown);

// A call link to put into a text: the text [shownBegin, shownEnd) becomes the link's
// text, and the link dials the number written at [numberBegin, numberEnd) without its
// separators. Positions are those of the text the link was found in.
struct CallLinkSplice {
    std::size_t shownBegin = 0;
    std::size_t shownEnd = 0;
    std::size_t numberBegin = 0;
    std::size_t numberEnd = 0;
};

// Called with each call link in text order.
using CallLinkVisit = std::function<void(const CallLinkSplice&)>;

// The text work of a full marking: every acceptable number of the page, as a call link
// around it. None when the page is already marked. The word lists are read from `config`
// at each number. Returns how many links were visited.
std::size_t FindCallLinksToMark(std::u16string_view pageText, TextTable& config, const CallLinkVisit& visit);

// The text work of a refresh on the body's inner HTML of a compatible page: the
// text between each of the page's own number comments and its closing comment, as a link
// to the comment's number. A pair whose text already holds a call link is passed over,
// so that refreshing a refreshed page changes nothing. Returns how many links were visited.
std::size_t FindNumberCommentLinks(std::u16string_view bodyHtml, const CallLinkVisit& visit);

// c as the call links' single-quoted attributes hold it: a quote or markup character in
// a number taken from a comment must not end the attribute and bring page text to life.
void AppendAttributeEscaped(std::u16string& out, char16_t c);

// "<a title='Ligar via corvane' href='tel://" + the number's digits + "'>": what goes in
// front of the shown text. The digits are escaped for the quoted attribute (a number
// from a comment may hold any character; those of a marked number need no escape).
void AppendCallLinkOpening(std::u16string& out, std::u16string_view text, const CallLinkSplice& link);

// The page with every acceptable number turned into a call link, or nothing when the
// page is already marked or no number qualifies.
std::optional<std::u16string> MarkPageText(std::u16string_view pageText, TextTable& config);

// The body's inner HTML with the refresh's links put in, or nothing when no comment pair
// needs one.
std::optional<std::u16string> RefreshNumberComments(std::u16string_view bodyHtml);

enum class MarkResult { Unchanged, Marked, Refreshed };

// MarkDocument in its three steps, so that the text work, the long one on a big page,
// can run on another thread than the document's: what the marker takes from the
// document, the text work on it, and the placing of the links.
struct MarkingWork {
    // A page whose compatibility declaration asks for it and that is marked already
    // gets its number comments refreshed; any other page is marked in full.
    enum class Kind { None, Refresh, FullMarking };
    Kind kind = Kind::None;
    std::u16string text;  // a refresh: the body's inner HTML; a full marking: the page text
};
// On the document's thread.
MarkingWork TakeMarkingWork(platform::shell::PageDocument& document);
// On any thread: the links to put in, in text order; none when the page stays as it is.
std::vector<platform::shell::CallLinkPlacement> FindCallLinkPlacements(const MarkingWork& work, TextTable& config);
// On the document's thread: the links put into the page where their text stands.
MarkResult PlaceFoundLinks(platform::shell::PageDocument& document, MarkingWork::Kind kind,
                           const std::vector<platform::shell::CallLinkPlacement>& links);

MarkResult MarkDocument(platform::shell::PageDocument& document, TextTable& config);

// The band's rule for a completed page: marking is on and the top-level address does
// not begin with "https" (any case).
bool PageMarkingWanted(std::u16string_view topAddress, bool click2Call);

}  // namespace clicktocall
