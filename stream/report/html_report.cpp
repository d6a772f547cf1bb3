#include "stream/report/html_report.h"

#include <streambuf>

#include "html_page.h"

namespace tessivox::stream {
namespace {

// Passes text through to another stream, writing '<' as \u003c.
class ScriptText : public std::streambuf {
public:
    explicit ScriptText(std::ostream& out) : out_(out) {}

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize from = 0;
        for (std::streamsize i = 0; i < n; ++i) {
            if (s[i] != '<') continue;
            out_.write(s + from, i - from);
            out_.write("\\u003c", 6);
            from = i + 1;
        }
        out_.write(s + from, n - from);
        return n;
    }
    int sync() override {
        out_.flush();
        return out_ ? 0 : -1;
    }

private:
    std::ostream& out_;
};

class HtmlReport : public ReportWriter {
public:
    HtmlReport(std::ostream& out, const std::string& input)
        : out_(out), text_(out), script_(&text_), json_((out_ << html::PageHead, MakeReportWriter(script_, false, input))) {}
    void Frame(const FrameRecord& r) override { json_->Frame(r); }
    void Finish(const std::vector<SegmentRecord>& segments, const RunFacts& facts) override {
        json_->Finish(segments, facts);
        script_.flush();
        out_ << html::PageTail;
    }

private:
    std::ostream& out_;
    ScriptText text_;
    std::ostream script_;
    std::unique_ptr<ReportWriter> json_;
};

}  // namespace

std::unique_ptr<ReportWriter> MakeHtmlReportWriter(std::ostream& out, const std::string& input) {
    return std::make_unique<HtmlReport>(out, input);
}

}  // namespace tessivox::stream
