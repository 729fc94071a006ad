// Feeds arbitrary bytes to the songmaker's model-file reader, checked against no shape or against one of
// the three networks (the first byte chooses): it either reads a usable model of that shape or throws
// a refusal that says why, and what it read writes a document that reads back.
#include "songmaker/ModelDocument.h"

#include <cstdint>
#include <cstdlib>

using namespace DidadUdude;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const NetworkShape shapes[] = {{}, chordsNetwork(), phrasesNetwork(), durationsNetwork()};
    const NetworkShape& shape = shapes[data[0] % 4];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        const Model model = decodeModel(bytes, shape);
        if (!isEmpty(model) && !modelProblem(model, shape).empty())
            std::abort();
        decodeModel(encodeModel(model), shape);
    } catch (const ModelRefused& refused) {
        if (refused.reason.empty())
            std::abort();
    }
    return 0;
}
