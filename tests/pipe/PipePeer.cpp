// The far side of the pipe tests, run as its own process:
//   QueloPipePeer <channel name> <process id to announce> <frames to answer>
// It connects, answers each pan with a context carrying the pan's
// translationX and each opcode with the opcode plus one and the same user
// data, and exits 0 once every answer is written.
#include "PipePump.h"

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace QueloMessages;

namespace {

void answer(QueloPipeTest::PipeEnd& end)
{
    if (end.stream.messageType() == MessageQueloMessage) {
        QueloMessage gesture = end.stream.popQueloMessage();
        ContextMessage context;
        context.set_timestamp(0);
        context.set_activeprocessid(static_cast<uint32_t>(gesture.pan().translationx()));
        context.set_activeprocessname("pan");
        end.queueFrame(MessageContextMessage, context);
    } else if (end.stream.messageType() == MessageOpcodeMessage) {
        OpcodeMessage opcode = end.stream.popOpcodeMessage();
        opcode.set_opcode(opcode.opcode() + 1);
        end.queueFrame(MessageOpcodeMessage, opcode);
    } else {
        end.stream.popUnknownMessage();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    std::unique_ptr<QueloLocalPipe> pipe(QueloLocalPipe::connect(argv[1], strtoull(argv[2], nullptr, 10)));
    if (!pipe)
        return 3;
    QueloPipeTest::PipeEnd end(pipe.get());
    int remaining = atoi(argv[3]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!end.pumpOnce())
            return 4;
        while (end.stream.hasMessage()) {
            answer(end);
            --remaining;
        }
        if (remaining <= 0 && !end.sending())
            return 0;
        end.pause();
    }
    return 5;
}
