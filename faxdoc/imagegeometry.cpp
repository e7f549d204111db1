#include "faxreader.h"

void ComputeImageGeometry(ConverterState &state, std::uint32_t imageWidth)
{
    const bool standard = !state.fine;
    state.doubleWidth = (state.options & cvoDoubleWidth) && standard
            && state.width >= state.leftMargin
            && state.width - state.leftMargin >= 2ull * imageWidth;
    state.halfHeight = (state.options & cvoHalfHeight) && standard && !state.doubleWidth;
    state.centreOffset = 0;
    if ((state.options & cvoCenterImage) && imageWidth < state.width
        && state.width - imageWidth > 15) {
        if (state.doubleWidth)
            state.centreOffset = (state.width - 2 * imageWidth) / 32;
        else
            state.centreOffset = (state.width - imageWidth) / 16;
    }
}
