#include "vrml/ProtoText.h"

#include "vrml/VrmlWriter.h"

#include <string>

namespace brushlight {

void writeProtoText(VrmlWriter& writer, std::string_view text, std::initializer_list<ProtoValue> values)
{
    std::size_t done = 0;
    for (std::size_t open = text.find("${"); open != std::string_view::npos; open = text.find("${", done)) {
        const std::size_t close = text.find('}', open + 2);
        if (close == std::string_view::npos)
            throw ProtoTextError("unclosed placeholder in a PROTO text");
        const std::string_view name = text.substr(open + 2, close - open - 2);
        const ProtoValue* value = nullptr;
        for (const ProtoValue& candidate : values)
            if (candidate.name == name)
                value = &candidate;
        if (!value)
            throw ProtoTextError("no value for the placeholder ${" + std::string(name) + "} of a PROTO text");
        writer.putText(text.substr(done, open - done));
        if (value->isNumber)
            writer.putNumber(value->number);
        else
            writer.putText(value->text);
        done = close + 1;
    }
    writer.putText(text.substr(done));
}

} // namespace brushlight
