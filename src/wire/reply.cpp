#include "wire/reply.hpp"

namespace kelvane::wire {

JsonText encode_reply(const Reply& reply) {
    JsonWriter out;
    // The envelope adds a few dozen bytes to the data or the text it carries.
    out.reserve((reply.result ? reply.result->text.size() : 2 * reply.result.error().size()) + 64);
    out.begin_object();
    if (reply.result) {
        out.key("data");
        out.raw(*reply.result);
    } else {
        out.key("error");
        out.string(reply.result.error());
    }
    out.key("id");
    out.integer(reply.id);
    out.key("ok");
    out.boolean(reply.result.has_value());
    out.end_object();
    return out.take();
}

}  // namespace kelvane::wire
