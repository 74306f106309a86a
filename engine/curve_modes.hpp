#pragma once

// The values one curve evaluation needs, one record per mode and form. They
// are loaded once from an axis's curve state (and, where a mode reads it, from
// its axis record), so evaluating a speed is plain arithmetic.

#include <array>
#include <cstdint>
#include <variant>

#include "engine/profile_record.hpp"

namespace kelvane::engine::curves {

// Entries of the synchronous gain table kept in an axis's data.
inline constexpr std::size_t sync_table_size = 97;

// Mode 6 and any unknown mode: the multiplier is always 1.
struct Flat {};

struct ClassicPlain {
    double accel_term;
    double term_cap;
    double sign;
    double offset;
    double exponent;
};

struct ClassicGain {
    double accel_term;
    double cap_x;
    double cap_y;
    double constant;
    double sign;
    double offset;
    double exponent;
};

struct JumpPlain {
    double step_x;
    double step_y;
    double rate;
};

struct JumpGain {
    double step_x;
    double step_y;
    double rate;
    double constant;
};

struct NaturalPlain {
    double offset;
    double rate;
    double reach;
};

struct NaturalGain {
    double offset;
    double rate;
    double reach;
    double constant;
};

struct SyncPlain {
    double log_motivity;
    double gamma_over_log;
    double log_sync;
    double sync;
    double sharpness;
    double inv_sharpness;
    bool hard;
    double inv_motivity;
    double motivity;
};

struct SyncGain {
    bool divide;
    std::int32_t first_octave;
    std::int32_t end_octave;
    std::int32_t per_octave;
    double first_x;
    std::array<float, sync_table_size> table;
};

struct PowerPlain {
    double offset_x;
    double output_offset;
    double scale;
    double constant;
    double cap;
    double power;
};

struct PowerGain {
    double offset_x;
    double output_offset;
    double scale;
    double constant;
    double cap_x;
    double cap_y;
    double cap_constant;
    double power;
};

struct Lookup {
    std::int32_t point_count;
    bool gain;
    std::array<float, layout::axis::data_capacity> data;
};

using Any = std::variant<Flat, ClassicPlain, ClassicGain, JumpPlain, JumpGain, NaturalPlain,
                         NaturalGain, SyncPlain, SyncGain, PowerPlain, PowerGain, Lookup>;

}  // namespace kelvane::engine::curves
