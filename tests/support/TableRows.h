#pragma once
// Reading a converted table back: its record rows and their cells.
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

// The record rows of a table: those that begin with a date "dd/mm/yy" and a tab.
inline std::vector<std::string> DatedRows(const std::string& table)
{
    std::vector<std::string> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 9 && line[2] == '/' && line[5] == '/' && line[8] == '\t')
            rows.push_back(line);
    }
    return rows;
}

// The tab-separated cells of a row.
inline std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::stringstream split(row);
    for (std::string cell; std::getline(split, cell, '\t');)
        cells.push_back(cell);
    return cells;
}

} // namespace korvane::test
