// relaystrip-cli shrink-picture: the send-mode picture preparation alone.
#include <memory>
#include <ostream>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "imaging/picture.h"
#include "messaging/mms_send_request.h"
#include "config/text_table.h"
#include "messaging/picture_attachment.h"

namespace relaystrip::cli {
namespace {

// Exactly two arguments, neither beginning with "--", are accepted; anything else prints the usage
// line and ends with status 2.
int RunShrinkPicture(Context& context) {
    if (context.args.size() != 2 || context.args[0].starts_with("--") || context.args[1].starts_with("--")) {
        context.err << "usage: relaystrip-cli shrink-picture IN OUT\n";
        return 2;
    }
    PictureAttachment picture(std::make_shared<ConsoleUi>(context), {}, TextTable::Instance());
    MmsSendRequest request;
    // Success needs both a return of 1 from ResizeImage and exactly one part in the request; any
    // other result is reported as an unreadable picture with status 1.
    if (picture.ResizeImage(context.args[0], context.args[1], &request, false) != 1 || request.PartCount() != 1) {
        context.err << "relaystrip-cli: " << context.args[0] << " cannot be read as a BMP, GIF, JPEG or PNG picture\n";
        return 1;
    }
    const MmsPart& part = request.Part(0);
    // The size and frame count are read back from the prepared part's bytes, so the report
    // describes what was written rather than the input picture.
    const imaging::Picture written = imaging::Picture::FromBytes(part.Data());
    context.out << context.args[1] << ": " << written.Width() << "x" << written.Height() << ", " << written.FrameCount()
                << (written.FrameCount() == 1 ? " frame, " : " frames, ") << part.Data().size() << " bytes, part "
                << part.Name() << " (" << part.ContentType() << ")\n";
    return 0;
}

const CommandRegistration kShrinkPicture{
    {"shrink-picture", "shrink-picture IN OUT - prepare a picture for an MMS (fit 320x240) and write it to OUT",
     RunShrinkPicture}};

}  // namespace
}  // namespace relaystrip::cli
