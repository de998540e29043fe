/*
 * Builds pseudo-random pages from a seeded SplitMix64 for the marker tests. Page draws the
 * requested number of pieces, choosing by a roll below 100 between markup, plain text, keywords,
 * numbers, number comments and, rarely, the marker's own link title. Number picks one of twelve
 * shapes, each aimed at a scanner rule. NumberCommentPiece produces comment pairs, lone openings
 * and lone closings. Every draw goes through Below, so a seed fixes the whole sequence of pages a
 * generator returns.
 */
#include "tests/clicktocall/page_generator.h"

#include <array>
#include <string_view>

namespace relaystrip::test {

namespace {

// Includes elements left open, lower-case variants, and "<IMG alt=:" with no closing bracket, so
// text that follows can end up inside a tag.
constexpr std::array<std::u16string_view, 34> kMarkup{
    u"<TD>", u"</TD>", u"<P>", u"</P>", u"<DIV class=x>", u"</DIV>", u"<BR>", u"<TR><TD>",
    u"<A href='/x'>", u"<A>", u"</A>", u"<a href=y>", u"</a>", u"<SCRIPT>", u"<SCRIPT type=t>", u"</SCRIPT>",
    u"<OBJECT>", u"</OBJECT>", u"<APPLET>", u"</APPLET>", u"<IFRAME src=z>", u"</IFRAME>", u"<STYLE>", u"</STYLE>",
    u"<SPAN>", u"<SPAN class=s>", u"</SPAN>", u"<PRE>", u"</PRE>", u"<TEXTAREA>", u"</TEXTAREA>", u"<script>",
    u"<!-- note -->", u"<IMG alt=:",
};

// Mixes the characters allowed before a number (\r, \n, \t, ;, º, #, :) with ones that are not,
// plus entities, Latin-1 letters and lone surrogates.
constexpr std::array<std::u16string_view, 26> kText{
    u" ", u"  ", u"   ", u"\r\n", u"\n", u"\t", u";", u"\u00BA", u"#", u":", u"<", u">", u"-", u"(", u")",
    u".", u"+", u"&nbsp;", u"abc", u"Contact", u"\u00C9", u"x", u"\xD800", u"\xDC00", u"nº", u"Ligar",
};

// Keywords from both lists appear in several cases, with and without a trailing space or colon, so
// matching has to ignore case.
constexpr std::array<std::u16string_view, 14> kKeywords{
    u"Tel: ", u"Fax: ", u"FAX", u"fac-simile ", u"tlm ", u"TLF", u"Telefone ", u"telephone", u"Mobile:",
    u"mob ", u"cellular", u"Phone", u"telefono", u"tel",
};

}  // namespace

std::uint32_t PageGenerator::Below(std::uint32_t bound) { return m_random.Below(bound); }

std::u16string PageGenerator::Digits(std::size_t count) {
    std::u16string digits;
    for (std::size_t i = 0; i < count; ++i) {
        digits += static_cast<char16_t>(u'0' + Below(10));
    }
    return digits;
}

std::u16string PageGenerator::Number() {
    switch (Below(12)) {
        // Lengths of 1 to 18 straddle the 9 to 15 digits a candidate needs.
        case 0: return Digits(1 + Below(18));                                                 // any length
        case 1: return Digits(2) + u" " + Digits(3) + u" " + Digits(4);                        // 21 123 4567
        case 2: return Digits(3) + u"  " + Digits(3) + u"  " + Digits(3);                      // double spaces
        case 3: return Digits(3) + u"   " + Digits(3) + u" " + Digits(3 + Below(5));           // third space
        case 4: return u"+" + Digits(3) + u" " + Digits(3) + u" " + Digits(3) + u" " + Digits(3);
        case 5: return u"+ " + Digits(9 + Below(6));                                           // plus, space
        case 6: return u"+" + Digits(5 + Below(12));                                           // plus glued
        case 7: return Digits(2) + u"-" + Digits(3) + u"-" + Digits(4);                        // dashes
        case 8: return u"(" + Digits(2) + u") " + Digits(3) + u" " + Digits(4);                // parentheses
        // Gives 9 to 11 digits followed by one or two spaces, which the candidate keeps.
        case 9: return Digits(9 + Below(3)) + (Below(2) ? u" " : u"  ");                       // trailing spaces
        case 10: return Digits(1) + u" " + Digits(1) + u"  " + Digits(1) + u" " + Digits(7);   // sparse
        default: return Digits(9) + u"+" + Digits(9 + Below(4));                              // plus after digits
    }
}

std::u16string PageGenerator::NumberCommentPiece() {
    switch (Below(4)) {
        case 0: return u"<!-- sphoneid telnr=\"" + Number() + u"\" -->";
        case 1: return u"<!-- sphoneid -->";
        case 2: return u"<!-- sphoneid telnr=\"" + Number() + u"\" -->" + Number() + u"<!-- sphoneid -->";
        // The telnr has 0 to 8 digits, too few for any candidate, and shown text that is a single
        // x.
        default: return u"<!-- sphoneid telnr=\"" + Digits(Below(9)) + u"\" -->x<!-- sphoneid -->";
    }
}

std::u16string PageGenerator::Page(std::size_t pieces) {
    std::u16string page;
    for (std::size_t i = 0; i < pieces; ++i) {
        // The weights are 30% markup, 25% text, 10% keywords, 30% numbers and 4% number comments.
        // The last 1% adds the title only one time in twenty and otherwise adds nothing.
        const std::uint32_t kind = Below(100);
        if (kind < 30) {
            page += kMarkup[Below(kMarkup.size())];
        } else if (kind < 55) {
            page += kText[Below(kText.size())];
        } else if (kind < 65) {
            page += kKeywords[Below(kKeywords.size())];
        } else if (kind < 95) {
            page += Number();
        } else if (kind < 99) {
            page += NumberCommentPiece();
        } else if (Below(20) == 0) {
            page += u"Ligar via corvane";
        }
    }
    return page;
}

}  // namespace relaystrip::test
