// indexed_rows.h: the common frame of converters whose output is palette
// indices: each chooses one index a pixel, the frame packs them at the
// target depth.
#ifndef XWD_HOST_INDEXED_ROWS_H
#define XWD_HOST_INDEXED_ROWS_H

#include "depth/depth_converter.h"
#include "image/pixels.h"
#include "image/source_rows.h"

#include <vector>

namespace xwdhost {

class IndexedRows : public DepthConverter {
  public:
    IndexedRows(RowSource& source, int targetBits)
        : rows_(source), targetBits_(targetBits), values_(source.format().width) {}

    void convertNextRow(uint8_t* row) final {
        chooseIndices(values_.data());
        packValues(values_.data(), rows_.width(), targetBits_, row);
    }

    void restart() override { rows_.restart(); }

  protected:
    // Reads the next source row and writes one index a pixel.
    virtual void chooseIndices(uint8_t* indices) = 0;

    SourceRows rows_;

  private:
    int targetBits_;
    std::vector<uint8_t> values_;
};

} // namespace xwdhost

#endif // XWD_HOST_INDEXED_ROWS_H
