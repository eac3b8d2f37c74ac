#pragma once
// Chip amounts as the screens show them, in the lakh/crore convention of the game's players.

#include <string>

namespace client {

struct NumberFormat {
    // With a = |num| (the sign is dropped):
    //   a >= 10,000,000  a / 10,000,000 with two decimals and digit grouping + " Cr"   (1.23 Cr, 1,500.00 Cr)
    //   a >= 100,000     a / 100,000 with two decimals and digit grouping + " Lac"     (2.50 Lac)
    //   otherwise        a rounded to a whole number with digit grouping              (99,999)
    // Grouping uses ',' and the decimal point '.', whatever the machine's locale. Rounding is half away
    // from zero on the exact decimal value for whole amounts (1,234,500 is "12.35 Lac").
    static std::string FormatNumber(double num);
};

}  // namespace client
