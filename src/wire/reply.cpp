#include "wire/reply.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace kelvane::wire {

json::JsonText encode_reply(std::uint32_t id, const Result<json::JsonText>& result) {
    json::JsonWriter out;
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

json::JsonText encode_reply(std::uint32_t id, Result<json::JsonText>&& result) {
    if (!result) {
        return encode_reply(id, std::as_const(result));
    }
    // The bytes of the writer's object: {"data":…,"id":…,"ok":true}.
    static constexpr std::string_view head = R"({"data":)";
    std::string text = std::move(result->text);
    text.insert(0, head);
    text += R"(,"id":)";
    text += std::to_string(id);
    text += R"(,"ok":true})";
    return json::JsonText{std::move(text)};
}

json::JsonText encode_reply(const Reply& reply) {
    return encode_reply(reply.id, reply.result);
}

}  // namespace kelvane::wire
