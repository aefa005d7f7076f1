// Block and sector numbers as the card operations must hand them to the reader, shared by the
// unit tests of the arithmetic and the tests of the exports that use it.
#pragma once

#include <array>
#include <ostream>

namespace reader_test {

enum class Op { Read, Write, ChangePassA };

struct ArithmeticCase {
    const char* what;
    Op op;
    int number;  // the block (reads, writes) or sector (RFChangePassA) the caller passes
    int sector;  // the sector authenticated; -1 when nothing may reach the reader
    int block;   // the block read or written
};

// Test names and failure reports show a case by its description.
inline void PrintTo(const ArithmeticCase& c, std::ostream* os) {
    *os << c.what;
}

inline constexpr std::array kArithmeticCases{
    ArithmeticCase{"read block 7", Op::Read, 7, 1, 7},
    ArithmeticCase{"read block 0", Op::Read, 0, 0, 0},
    ArithmeticCase{"read block 263", Op::Read, 263, 65, 7},
    ArithmeticCase{"read block -1", Op::Read, -1, 0, 255},
    ArithmeticCase{"read block 1027", Op::Read, 1027, 0, 3},
    ArithmeticCase{"read block -5", Op::Read, -5, 255, 251},
    ArithmeticCase{"write block 263", Op::Write, 263, 1, 7},
    ArithmeticCase{"write block 3", Op::Write, 3, 0, 3},
    ArithmeticCase{"change sector 2", Op::ChangePassA, 2, 2, 11},
    ArithmeticCase{"change sector 15", Op::ChangePassA, 15, 15, 63},
    ArithmeticCase{"change sector 63", Op::ChangePassA, 63, 63, 255},
    ArithmeticCase{"change sector 258", Op::ChangePassA, 258, 2, 11},
    ArithmeticCase{"change sector 64", Op::ChangePassA, 64, -1, -1},
    ArithmeticCase{"change sector 255", Op::ChangePassA, 255, -1, -1},
    ArithmeticCase{"change sector 320", Op::ChangePassA, 320, -1, -1},
};

}  // namespace reader_test
