/*
 * Implements a cell grid held in four parallel arrays that share one row-major index. CreateCell
 * sizes them from CellNum, so CellNum has to be set first; after that, reads and writes turn
 * column and row into an index through GetPos. Reads of a cell that isn't there answer 0 or an
 * empty optional, while writes go through CheckedIndex and throw before touching an array.
 */
#include "map/CellMap.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace corvanta {

std::string Size::ToString() const {
    return std::to_string(Width) + "," + std::to_string(Height);
}

namespace {
std::string FloatText(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
}  // namespace

std::string Point::ToString() const {
    return FloatText(X) + "," + FloatText(Y);
}

// Inverse of SetCell: type 3, city 12 and extension 1 give 3 + 3072 + 65536 = 68611. An extension
// of 32768 or more sets the top bit, so the id comes out negative.
int CellInfo::ID() const {
    // Wrapping 32-bit arithmetic, as the packed id is defined.
    const std::uint32_t id = static_cast<std::uint32_t>(typeID) +
                             static_cast<std::uint32_t>(cityID) * 256u +
                             static_cast<std::uint32_t>(ExtendID) * 65536u;
    return static_cast<int>(id);
}

void CellMap::Reset() {
    CellSize = Size{};
    CellNum = Size{};
}

void CellMap::CreateCell() {
    const std::size_t count = static_cast<std::size_t>(CellNum.Width) * CellNum.Height;
    typeIDs.assign(count, 0);
    cityIDs.assign(count, 0);
    extendIDs.assign(count, 0);
    maskIDs.assign(count, 0);
}

std::int64_t CellMap::GetPos(int posX, int posY) const {
    if (posX < 0 || posY < 0 || static_cast<std::uint32_t>(posX) >= CellNum.Width ||
        static_cast<std::uint32_t>(posY) >= CellNum.Height)
        return -1;
    // In a grid 10 columns wide, cell (3, 2) has index 2 * 10 + 3 = 23.
    return static_cast<std::int64_t>(posY) * CellNum.Width + posX;
}

std::size_t CellMap::CheckedIndex(int x, int y, const char* what) const {
    const std::int64_t pos = GetPos(x, y);
    if (pos < 0)
        throw std::out_of_range(std::string(what) + ": cell (" + std::to_string(x) + ", " +
                                std::to_string(y) + ") is outside the " + CellNum.ToString() +
                                " grid");
    const auto index = static_cast<std::size_t>(pos);
    // CellNum can change after CreateCell, so an index inside the grid may still lie past the end
    // of the arrays.
    if (index >= typeIDs.size() || index >= cityIDs.size() || index >= extendIDs.size() ||
        index >= maskIDs.size())
        throw std::out_of_range(std::string(what) + ": the cells are not created (CreateCell)");
    return index;
}

std::uint16_t CellMap::GetMaskID(int posX, int posY) const {
    const std::int64_t pos = GetPos(posX, posY);
    if (pos < 0 || static_cast<std::size_t>(pos) >= maskIDs.size()) return 0;
    return maskIDs[static_cast<std::size_t>(pos)];
}

void CellMap::SetMaskID(int posX, int posY, std::uint16_t maskID) {
    maskIDs[CheckedIndex(posX, posY, "SetMaskID")] = maskID;
}

std::optional<CellInfo> CellMap::GetCell(int posX, int posY) const {
    const std::int64_t pos = GetPos(posX, posY);
    if (pos < 0) return std::nullopt;
    const auto i = static_cast<std::size_t>(pos);
    if (i >= typeIDs.size() || i >= cityIDs.size() || i >= extendIDs.size()) return std::nullopt;
    CellInfo info;
    info.typeID = typeIDs[i];
    info.cityID = cityIDs[i];
    info.ExtendID = extendIDs[i];
    return info;
}

std::optional<CellInfo> CellMap::GetCell(const platform::engine::Vector2& cellPoint) const {
    // Out-of-range floats (and NaN) name no cell rather than an undefined conversion.
    auto cut = [](float v) -> std::optional<int> {
        // The limit is the largest float below 2^31, so what passes fits an int. Since the cut is
        // toward zero, -0.5 still names column or row 0.
        if (!std::isfinite(v) || std::fabs(v) >= 2147483520.0f) return std::nullopt;
        return static_cast<int>(v);
    };
    auto x = cut(cellPoint.x), y = cut(cellPoint.y);
    if (!x || !y) return std::nullopt;
    return GetCell(*x, *y);
}

// The masks drop the sign bits that shifting a negative id brings in, so a negative result of
// CellInfo::ID unpacks to the same three values.
void CellMap::SetCell(int x, int y, int id) {
    const std::size_t i = CheckedIndex(x, y, "SetCell");
    typeIDs[i] = static_cast<std::uint8_t>(id & 0xFF);
    cityIDs[i] = static_cast<std::uint8_t>((id >> 8) & 0xFF);
    extendIDs[i] = static_cast<std::uint16_t>((id >> 16) & 0xFFFF);
}

}  // namespace corvanta
