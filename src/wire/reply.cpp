#include "wire/reply.hpp"

namespace kelvane::wire {

JsonText encode_reply(std::uint32_t id, const Result<JsonText>& result) {
    JsonWriter out;
    // The envelope adds a few dozen bytes to the data or the text it carries.
    out.reserve((result ? result->text.size() : 2 * result.error().size()) + 64);
    out.begin_object();
    if (result) {
        out.key("data");
        out.raw(*result);
    } else {
        out.key("error");
        out.string(result.error());
    }
    out.key("id");
    out.integer(id);
    out.key("ok");
    out.boolean(result.has_value());
    out.end_object();
    return out.take();
}

JsonText encode_reply(const Reply& reply) {
    return encode_reply(reply.id, reply.result);
}

}  // namespace kelvane::wire
