// A rectangular grid of map cells addressed by column and row. Each cell packs a type byte, a
// city byte and a 16-bit extension into one id, and carries a separate 16-bit mask value. The
// grid knows nothing of world positions: callers supply the cell coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math/Vector2.h"

namespace corvanta {

struct Size {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::string ToString() const;
};

struct Point {
    float X = 0;
    float Y = 0;
    std::string ToString() const;
    friend Point operator+(const Point& a, const Point& b) { return {a.X + b.X, a.Y + b.Y}; }
    friend Point operator-(const Point& a, const Point& b) { return {a.X - b.X, a.Y - b.Y}; }
    friend Point operator*(const Point& p, int k) {
        return {p.X * static_cast<float>(k), p.Y * static_cast<float>(k)};
    }
    friend Point operator*(int k, const Point& p) { return p * k; }
};

// The unpacked view of one cell.
struct CellInfo {
    int typeID = 0;
    int cityID = 0;
    int ExtendID = 0;

    void Clear() { typeID = cityID = ExtendID = 0; }
    // The tens of the city code read as the country, its units digit as the city within it.
    int GetCountry() const { return cityID / 10; }
    int GetCityCountry() const { return cityID % 10; }
    int ID() const;
};

class CellMap {
  public:
    CellMap() { Reset(); }

    Size CellSize;  // kept for callers; the grid itself does not use it
    Size CellNum;   // columns (Width) and rows (Height)
    std::vector<std::uint8_t> typeIDs;
    std::vector<std::uint8_t> cityIDs;
    std::vector<std::uint16_t> extendIDs;
    std::vector<std::uint16_t> maskIDs;

    // New 0 x 0 sizes; the arrays stay as they are.
    void Reset();
    // Zeroed arrays for CellNum.Width x CellNum.Height cells, replacing any earlier ones.
    void CreateCell();
    // Row-major index of the cell, or -1 outside the grid.
    std::int64_t GetPos(int posX, int posY) const;
    std::uint16_t GetMaskID(int posX, int posY) const;
    // Throws std::out_of_range outside the grid or before CreateCell; nothing is written then.
    void SetMaskID(int posX, int posY, std::uint16_t maskID);
    std::optional<CellInfo> GetCell(int posX, int posY) const;
    // Both coordinates truncated toward zero.
    std::optional<CellInfo> GetCell(const platform::engine::Vector2& cellPoint) const;
    // Low byte: type; next byte: city; bits 16..31: extension. Throws as SetMaskID does.
    void SetCell(int x, int y, int id);

  private:
    std::size_t CheckedIndex(int x, int y, const char* what) const;
};

// Cell size constants of the map grid.
class MapConfig {
  public:
    static constexpr int CellWidth = 1;
    static constexpr int CellHeight = 1;
};

}  // namespace corvanta
