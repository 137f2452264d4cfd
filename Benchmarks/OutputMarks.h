#pragma once
// Tells whether a side wrote its output again, when both sides of a pair
// write the same buffers (a side that wrote nothing would leave the other
// side's output, or its own from the pair before, and pass any check of the
// result). A few spans of the output are recorded after an untimed run that
// wrote them; before each side, untimed, they are set to the complement of
// what they must hold (Mark), and after it they must hold it again (Written).
// Only the marked bytes are touched, so that the side finds its buffers as
// warm as it would without the check.
#include <cstddef>
#include <cstdint>
#include <vector>

class OutputMarks
{
public:
    // The first and the last `width` bytes of [begin, begin + size) are marked.
    void Add(uint8_t* begin, size_t size, size_t width)
    {
        if (size == 0)
            return;
        width = width < size ? width : size;
        m_Spans.push_back({begin, width, {}});
        if (size > width)
            m_Spans.push_back({begin + size - width, width, {}});
    }

    // What the marked bytes hold now is what every later run must write.
    void Record()
    {
        for (Span& span : m_Spans)
            span.expected.assign(span.at, span.at + span.width);
    }

    void Mark()
    {
        for (Span& span : m_Spans)
            for (size_t i = 0; i < span.width; ++i)
                span.at[i] = uint8_t(~span.expected[i]);
    }

    // Every marked span holds its recorded bytes again (and there is a span to look at).
    bool Written() const
    {
        for (const Span& span : m_Spans)
            for (size_t i = 0; i < span.width; ++i)
                if (span.at[i] != span.expected[i])
                    return false;
        return !m_Spans.empty();
    }

private:
    struct Span
    {
        uint8_t* at;
        size_t width;
        std::vector<uint8_t> expected;
    };
    std::vector<Span> m_Spans;
};

// The step to run before each side of a pair (TimePairAfterSetUp, PairedSetUp.h):
// it checks the side that ran before it in the pair, if any, then marks the
// output for the next one. After the pair, Finish checks the second side.
class MarkedSides
{
public:
    explicit MarkedSides(OutputMarks& marks) : m_Marks(marks) {}
    void BeforeSide()
    {
        if (m_Marked)
            m_WroteEach = m_WroteEach && m_Marks.Written();
        m_Marks.Mark();
        m_Marked = true;
    }
    void Finish()
    {
        if (m_Marked)
            m_WroteEach = m_WroteEach && m_Marks.Written();
        m_Marked = false;
    }
    bool WroteEach() const { return m_WroteEach; }

private:
    OutputMarks& m_Marks;
    bool m_Marked = false;
    bool m_WroteEach = true;
};
