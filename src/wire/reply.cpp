#include "wire/reply.hpp"

namespace kelvane::wire {

JsonText encode_reply(const Reply& reply) {
    JsonWriter out;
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
