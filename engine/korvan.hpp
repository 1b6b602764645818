// korvan.hpp: the C++20 face of the KORVAN engine, header-only over KORVAN.H.
// Exposes korvan::Table, korvan::Stream (an input range of korvan::Token) and korvan::error.
//
//   korvan::Table table(CALCObject);            // or korvan::Table table(std::filesystem::path("calc.LLT"));
//   korvan::Stream stream(table, text);         // a std::string_view, a std::filesystem::path or a reader
//   stream.skip({WHITE});
//   for (const auto& tok : stream)
//       use(tok.id, tok.text, tok.line, tok.column);
//
// Every failure throws korvan::error, whose code() is the engine's lexerror
// value and what() the engine's text for it (LexErrorString).
#ifndef KORVAN_HPP
#define KORVAN_HPP

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "korvan.hpp needs C++20"
#endif

#include <concepts>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "KORVAN.H"

namespace korvan {

// A failed engine call: code() is its lexerror value (1 out of memory or no
// free handle, 3 file i/o or a reader's error, 5 file not found, 6 bad .LLT
// file, 7 bad handle or argument), what() the engine's text for that code.
class error : public std::runtime_error {
public:
    explicit error(short code) : std::runtime_error(Text(code)), code_(code) {}
    short code() const noexcept { return code_; }

private:
    static std::string Text(short code)
    {
        const char* text = LexErrorString(code);
        return text != nullptr ? std::string(text) : "KORVAN error " + std::to_string(code);
    }
    short code_;
};

// The id of a token at a position where no token of the table matches: its
// text is that one character, which the stream has stepped over.
inline constexpr short no_match = 0;

// One token. text points into the stream's buffer (NUL bytes included) and
// stays valid until the stream scans again: copy it to keep it.
struct Token {
    short id = no_match;     // token number of the generated <prefix>def.h, or no_match
    std::string_view text;   // the matched characters
    std::size_t line = 0;    // from 1
    std::size_t column = 0;  // from 0, in bytes
    bool matched() const noexcept { return id != no_match; }
};

namespace detail {

// Owns one engine object handle; shared by a Table and its streams so that
// the object is freed only when the last of them is gone.
struct Object {
    short handle;
    explicit Object(short h) noexcept : handle(h) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() { LexFreeObject(handle); }
};

inline short Checked(short result)
{
    if (result < 0)
        throw error(lexerror);
    return result;
}

// A reader callable behind LexInputReader. It lives on the heap, so that its
// address (the reader's context) stays put when the Stream moves. An
// exception it throws is kept and rethrown from the scanning call, since it
// must not cross the engine.
struct Reader {
    std::exception_ptr thrown;
    virtual ~Reader() = default;
    virtual long Read(std::span<char> buffer) = 0;

    static long Call(void* context, char* buffer, std::size_t size) noexcept
    {
        auto* self = static_cast<Reader*>(context);
        try {
            return self->Read(std::span<char>(buffer, size));
        } catch (...) {
            self->thrown = std::current_exception();
            return -1;
        }
    }
};

template <class F>
struct ReaderOf final : Reader {
    F f;
    explicit ReaderOf(F&& function) : f(std::move(function)) {}
    explicit ReaderOf(const F& function) : f(function) {}
    long Read(std::span<char> buffer) override
    {
        auto got = std::invoke(f, buffer);
        if constexpr (std::is_signed_v<decltype(got)>) {
            if (got < 0)
                return -1;
        }
        // More than the room given is an error: the engine refuses it.
        return static_cast<long>(got);
    }
};

template <class F>
concept ReaderCallable = std::invocable<std::decay_t<F>&, std::span<char>> &&
                         std::integral<std::invoke_result_t<std::decay_t<F>&, std::span<char>>> &&
                         !std::same_as<std::invoke_result_t<std::decay_t<F>&, std::span<char>>, bool>;

}  // namespace detail

// A compiled table: a generated LEXOBJECT (kept by pointer, so it must stay,
// as the static data of <prefix>tab.h does) or an .LLT file loaded into the
// engine. Movable, not copyable; the engine object is freed when the Table
// and every Stream opened on it are gone, so a Table may go first.
class Table {
public:
    explicit Table(LEXOBJECT& object) : object_(Own(LexSetObject(&object))) {}
    explicit Table(const std::filesystem::path& llt) : object_(Own(LexLoadObject(llt.c_str()))) {}

    Table(Table&&) noexcept = default;
    Table& operator=(Table&&) noexcept = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The engine's object handle, for the calls of KORVAN.H this header does
    // not wrap; -3 for a moved-from Table. Do not free it.
    short handle() const noexcept { return object_ ? object_->handle : -3; }

private:
    friend class Stream;
    static std::shared_ptr<const detail::Object> Own(short handle)
    {
        detail::Checked(handle);
        try {
            return std::make_shared<const detail::Object>(handle);
        } catch (...) {
            LexFreeObject(handle);
            throw;
        }
    }
    std::shared_ptr<const detail::Object> object_;
};

// An input stream on a table, scanned with LexScan. One thread at a time.
// Movable, not copyable; closing is the destructor's.
//
// Iterating scans: each begin() and each ++ takes the next token from the
// stream, so a loop left with break resumes, in the next loop, after the
// token it broke at. A failed scan throws and leaves the stream where it
// was: iterating again retries.
class Stream {
public:
    // The text is scanned in place (LexInputBuffer), never copied: the
    // characters the view names must outlive the stream.
    Stream(const Table& table, std::string_view text)
        : table_(table.object_), handle_(detail::Checked(LexInputBuffer(table.handle(), text.data(), text.size())))
    {
    }
    // A temporary string would be gone before the stream reads it.
    template <class S>
        requires std::same_as<S, std::string>
    Stream(const Table&, S&&) = delete;

    // A file, read as the stream goes. Only a std::filesystem::path names a
    // file: a string (or string literal) is text to scan.
    template <class P>
        requires std::same_as<P, std::filesystem::path>
    Stream(const Table& table, const P& file)
        : table_(table.object_), handle_(detail::Checked(LexInputFile(table.handle(), file.c_str())))
    {
    }

    // A reader: reader(std::span<char> room) stores up to room.size() bytes
    // at room.data() and returns how many, 0 at the end of its input, or a
    // negative number for an error (a scan then throws korvan::error with
    // code 3). An exception it throws comes out of the scan that called it.
    template <class F>
        requires detail::ReaderCallable<F>
    Stream(const Table& table, F&& reader)
        : table_(table.object_),
          reader_(std::make_unique<detail::ReaderOf<std::decay_t<F>>>(std::forward<F>(reader))),
          handle_(detail::Checked(LexInputReader(table.handle(), &detail::Reader::Call, reader_.get())))
    {
    }

    Stream(Stream&& other) noexcept
        : table_(std::move(other.table_)), reader_(std::move(other.reader_)), handle_(std::exchange(other.handle_, -3))
    {
    }
    Stream& operator=(Stream&& other) noexcept
    {
        if (this == &other)
            return *this;
        Stream gone(std::move(*this));  // closes the stream this one held
        table_ = std::move(other.table_);
        reader_ = std::move(other.reader_);
        handle_ = std::exchange(other.handle_, -3);
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream()
    {
        if (handle_ > 0)
            LexCloseStream(handle_);
    }

    // The tokens to consume without yielding them (white space, comments);
    // their lines are counted all the same. An empty set yields every token.
    void skip(std::span<const short> tokens)
    {
        if (tokens.size() > 32767)
            throw error(7);
        detail::Checked(LexSkipTokens(handle_, tokens.data(), static_cast<short>(tokens.size())));
    }
    void skip(std::initializer_list<short> tokens) { skip(std::span<const short>(tokens.begin(), tokens.size())); }

    // The next token, or nothing at the end of the input.
    std::optional<Token> next()
    {
        LEXSPAN span;
        short id = LexScan(handle_, &span);
        if (id == -1)
            return std::nullopt;
        if (id < 0)
            Fail();
        return Token{id, std::string_view(span.Text, span.Length), span.Line, span.Column};
    }

    // The stream's handle, for the calls of KORVAN.H this header does not
    // wrap (LexLineInfo, LexSubmitString, LexPushFile); -3 for a moved-from
    // Stream. Do not close it. After LexChangeTable the stream uses an object
    // that only its own Table keeps alive.
    short handle() const noexcept { return handle_; }

    class iterator {
    public:
        using iterator_concept = std::input_iterator_tag;
        using value_type = Token;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        const Token& operator*() const noexcept { return token_; }
        const Token* operator->() const noexcept { return &token_; }
        iterator& operator++()
        {
            Advance();
            return *this;
        }
        void operator++(int) { Advance(); }
        friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept { return it.stream_ == nullptr; }

    private:
        friend class Stream;
        explicit iterator(Stream& stream) : stream_(&stream) { Advance(); }
        void Advance()
        {
            if (std::optional<Token> t = stream_->next())
                token_ = *t;
            else
                stream_ = nullptr;
        }
        Stream* stream_ = nullptr;
        Token token_;
    };

    iterator begin() { return iterator(*this); }
    std::default_sentinel_t end() const noexcept { return std::default_sentinel; }

private:
    [[noreturn]] void Fail()
    {
        short code = lexerror;
        if (reader_ && reader_->thrown)
            std::rethrow_exception(std::exchange(reader_->thrown, nullptr));
        throw error(code);
    }

    // Constructed in this order: the reader exists before the engine stream
    // that calls it is opened. The destructor closes that stream first.
    std::shared_ptr<const detail::Object> table_;
    std::unique_ptr<detail::Reader> reader_;
    short handle_ = -3;
};

static_assert(std::input_iterator<Stream::iterator>);
static_assert(std::sentinel_for<std::default_sentinel_t, Stream::iterator>);

}  // namespace korvan

#endif
