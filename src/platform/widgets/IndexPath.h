// IndexPath: a row's place in a TableView, section first. A plain value; any thread.
#pragma once

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath indexPathForRow(int row, int section) { return {section, row}; }
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};
