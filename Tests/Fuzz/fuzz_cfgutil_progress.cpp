// cfgutil's streamed `--progress` output: the parser never fails, and the same bytes cut
// differently give the same events. The first input byte chooses the cuts; the rest is the
// stream, read whole, one byte at a time and in pieces of varying size.

#include "FuzzInput.h"

#include "Devices/CfgutilEventParser.h"

namespace {

using Events = QList<CfgutilEvent>;

Events eventsOf(const QByteArray& stream, const QList<qsizetype>& pieces)
{
    CfgutilEventParser parser;
    Events events;
    qsizetype at = 0;
    for (qsizetype index = 0; at < stream.size(); ++index) {
        const qsizetype length =
            std::min(pieces.isEmpty() ? stream.size() : pieces[index % pieces.size()], stream.size() - at);
        events += parser.feed(QByteArrayView(stream).sliced(at, length));
        at += length;
    }
    events += parser.finish();
    return events;
}

QByteArray described(const Events& events)
{
    QByteArray text;
    for (const CfgutilEvent& event : events)
        text += event.debugText().toUtf8() + '\n';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const quint8 seed = data[0];
    const QByteArray stream = FuzzInput::bytes(data + 1, size - 1);
    const Events whole = eventsOf(stream, {});
    for (const CfgutilEvent& event : whole) {
        if (event.fraction)
            FuzzInput::require(*event.fraction >= 0 && *event.fraction <= 1, "a fraction outside 0...1");
    }
    const Events bytewise = eventsOf(stream, {1});
    FuzzInput::require(bytewise == whole, "fed byte by byte, the stream gives other events",
                       described(whole) + "--\n" + described(bytewise));
    // Pieces of 1 to 16 bytes in a pattern the seed picks.
    QList<qsizetype> pieces;
    quint32 state = seed * 2654435761u + 1;
    for (int index = 0; index < 7; ++index) {
        state = state * 1103515245u + 12345u;
        pieces.append(qsizetype((state >> 16) % 16) + 1);
    }
    const Events cut = eventsOf(stream, pieces);
    FuzzInput::require(cut == whole, "cut into pieces, the stream gives other events",
                       described(whole) + "--\n" + described(cut));
    return 0;
}
