/*
 * Samples the response curve of one profile in a configuration image, after checking the slot and
 * the range, and refuses the whole curve if one sample has no finite ratio.
 */
#include "wire/sampling.hpp"

#include <cmath>
#include <string>

namespace kelvane::wire {

Result<std::vector<engine::ResponseSample>> sample_profile(const driver::ConfigImage& image,
                                                           std::uint64_t slot, bool vertical,
                                                           double range) {
    if (slot >= driver::read_counts(image).profile_count) {
        return failure("Профиль больше не доступен. Обновите данные драйвера.");
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(range >= 1 && range <= 1000)) {
        return failure("Диапазон графика от 1 до 1000 отсч./мс.");
    }
    auto samples = engine::sample_response(
        driver::profile_record(bytes::ConstBytes(image), slot),
        vertical ? engine::Direction::vertical : engine::Direction::horizontal, range,
        sample_count);
    for (const engine::ResponseSample& sample : samples) {
        // The ratio also catches a zero input, where the division gives NaN or infinity although
        // the output itself may be finite.
        if (!std::isfinite(sample.output / sample.input)) {
            return failure("Кривая даёт неопределённое значение. Проверьте пределы и точки LUT.");
        }
    }
    return samples;
}

}  // namespace kelvane::wire
