#pragma once

#include <array>
#include <cstddef>

// Helpers for the machines' tables of state properties: arrays indexed by state number whose
// unused numbers carry an empty name.

template <typename Info, std::size_t N>
constexpr bool IsStateNumber(const std::array<Info, N> &table, int number)
{
    return number > 0 && number < int(N) && table[std::size_t(number)].name[0] != '\0';
}

// True when every entry sits at its own state's number.
template <typename Info, std::size_t N>
constexpr bool StateNumbersMatch(const std::array<Info, N> &table)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].name[0] != '\0' && static_cast<std::size_t>(table[i].state) != i)
            return false;
    }
    return true;
}

// The name of a state number; "?" for a number without state.
template <typename Info, std::size_t N>
constexpr const char *StateName(const std::array<Info, N> &table, int number)
{
    return IsStateNumber(table, number) ? table[std::size_t(number)].name : "?";
}
