/*
 * Table test of DecidePageMessage, which picks an action (open SMS, open MMS, open an MMS picture,
 * or none) from the text, a length limit and whether MMS is available.
 */
#include "band/page_message.h"

#include <gtest/gtest.h>

namespace {

using band::DecidePageMessage;
using band::PageMessageAction;
using Kind = PageMessageAction::Kind;

struct Case {
    const char* name;
    std::u16string text;
    long limit;
    bool mms;
    PageMessageAction expected;
};

// Traced from the rows: nine characters under a limit of 10 open SMS, while ten reach the limit
// and open MMS if it is available and SMS otherwise. A limit of 0 sends even nine characters to
// MMS. The exact upper-case "|IMAGEURL|" prefix is stripped to leave the picture address, and a
// picture without MMS gives the default action.
TEST(PageMessage, DecisionFollowsTheLimitAndTheMmsCapability) {
    const std::u16string nine(9, u'a');
    const std::u16string ten(10, u'a');
    const Case cases[] = {
        {"short text", nine, 10, true, {Kind::OpenSms, nine}},
        {"at the limit with MMS", ten, 10, true, {Kind::OpenMms, ten}},
        {"at the limit without MMS", ten, 10, false, {Kind::OpenSms, ten}},
        {"empty text", u"", 10, true, {Kind::OpenSms, u""}},
        {"no limit configured", nine, 0, true, {Kind::OpenMms, nine}},
        {"picture with MMS", u"|IMAGEURL|http://127.0.0.1/a.png", 10, true,
         {Kind::OpenMmsPicture, u"http://127.0.0.1/a.png"}},
        {"picture without MMS", u"|IMAGEURL|http://127.0.0.1/a.png", 10, false, {}},
        {"picture word in other case is text", u"|imageurl|x", 100, true, {Kind::OpenSms, u"|imageurl|x"}},
        {"prefix alone", u"|IMAGEURL|", 10, true, {Kind::OpenMmsPicture, u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecidePageMessage(c.text, c.limit, c.mms), c.expected);
    }
}

}  // namespace
