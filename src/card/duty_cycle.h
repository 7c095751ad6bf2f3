#pragma once
// The duty cycle as a test laboratory reads it: x = T_on / (T_on + T_off), with the gaps
// between frames counted as off. A transmitter at 98 % or more counts as continuous;
// below that, measured power is corrected by 10 log10(1/x) dB.
#include <cmath>
#include <string>

namespace ktp {

inline constexpr double kContinuousDutyCycle = 0.98;

inline bool IsContinuous(double dutyCycle) {
    return dutyCycle >= kContinuousDutyCycle;
}

// 0 dB for a continuous transmitter; nothing sensible exists for x <= 0 (no frame), so 0.
inline double DutyCorrectionDb(double dutyCycle) {
    if (dutyCycle <= 0 || IsContinuous(dutyCycle)) return 0;
    return 10.0 * std::log10(1.0 / dutyCycle);
}

// "continuous" or "not continuous", as the record and report write it.
inline std::string DutyVerdict(double dutyCycle) {
    return IsContinuous(dutyCycle) ? "continuous" : "not continuous";
}

}  // namespace ktp
