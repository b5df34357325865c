/*
 * Converts between msgpack bytes and Value trees; a schema type steers decoding, while encoding
 * goes by the value alone. Decode puts a Reader cursor over the bytes, and DecodeValue takes one
 * item from it with ReadItem, settles nil and extensions itself and hands the rest to DecodeKnown,
 * which calls back for each child. The cursor is shared by the whole recursion, so children must
 * be read in wire order. Encoding walks the value the same way, appending to one output string.
 */
#include "framework/msgpack.h"

#include <cstring>

#include "support/json/text.h"

namespace mq::tf::msgpack {
namespace {

// ---------------------------------------------------------------- decoding

class Reader {
 public:
  // Only a view is kept, so the bytes must outlive the reader and each Item whose text points into
  // them.
  explicit Reader(std::string_view b) : b_(b) {}

  bool AtEnd() const { return pos_ == b_.size(); }
  size_t pos() const { return pos_; }
  size_t Remaining() const { return b_.size() - pos_; }

  bool ReadByte(uint8_t& out) {
    if (pos_ >= b_.size()) return false;
    out = static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  bool peek(uint8_t& out) const {
    if (pos_ >= b_.size()) return false;
    out = static_cast<uint8_t>(b_[pos_]);
    return true;
  }
  // Reads a big-endian number of at most eight bytes: 01 02 gives 1 << 8 | 2 = 258. When too few
  // bytes remain, nothing is consumed and out is untouched.
  bool ReadUint(int bytes, uint64_t& out) {
    if (b_.size() - pos_ < static_cast<size_t>(bytes)) return false;
    out = 0;
    for (int i = 0; i < bytes; ++i) out = (out << 8) | static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  bool Take(size_t n, std::string_view& out) {
    // Compares against what is left instead of adding n to pos_, so a huge length from the wire
    // cannot wrap around. The subtraction is sound because pos_ never passes the end.
    if (b_.size() - pos_ < n) return false;
    out = b_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view b_;
  size_t pos_ = 0;
};

Error Fail(const std::string& what) { return Error::New("msgpack: " + what); }

// A decoded scalar or container header.
struct Item {
  // Int covers whatever fits int64_t, including values sent in unsigned formats; Uint is left for
  // those above INT64_MAX. The kind tells which of the fields below is meaningful.
  enum Kind { Nil, Ext, Bool, Int, Uint, Float, Str, Array, Map } kind;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  std::string_view s;
  uint64_t length = 0;  // array / map entries
};

// Consumes one item: scalars, strings and extensions whole, but only the header of an array or
// map, whose entries the caller must read next. The first byte decides the format, and the short
// forms carry their value or length inside it.
Status ReadItem(Reader& r, Item& it) {
  uint8_t c;
  if (!r.ReadByte(c)) return Fail("unexpected end of data");
  uint64_t n = 0;
  auto str = [&](uint64_t len) -> Status {
    it.kind = Item::Str;
    if (!r.Take(len, it.s)) return Fail("truncated string");
    return {};
  };
  auto ext = [&](uint64_t len) -> Status {
    std::string_view skip;
    it.kind = Item::Ext;
    // The length on the wire leaves out the type byte, so a one-byte extension (0xd4) takes two
    // bytes here. The content is dropped, as DecodeValue needs only the kind.
    if (!r.Take(len + 1, skip)) return Fail("truncated extension");  // type byte + data
    return {};
  };
  if (c <= 0x7f) {
    it.kind = Item::Int;
    it.i = c;
    return {};
  }
  if (c >= 0xe0) {
    it.kind = Item::Int;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a negative fixint, sign-extended on purpose
    it.i = static_cast<int8_t>(c);
    return {};
  }
  // The low five bits are the length: 0xa3 starts a string of three bytes.
  if ((c & 0xe0) == 0xa0) return str(c & 0x1f);
  if ((c & 0xf0) == 0x90) {
    it.kind = Item::Array;
    it.length = c & 0x0f;
    return {};
  }
  if ((c & 0xf0) == 0x80) {
    it.kind = Item::Map;
    it.length = c & 0x0f;
    return {};
  }
  switch (c) {
    case 0xc0: it.kind = Item::Nil; return {};
    case 0xc2:
      it.kind = Item::Bool;
      it.b = false;
      return {};
    case 0xc3:
      it.kind = Item::Bool;
      it.b = true;
      return {};
    // Binary formats (0xc4 to 0xc6) share the string path, so both arrive as Str and differ in
    // nothing afterwards.
    case 0xc4:
    case 0xd9:
      if (!r.ReadUint(1, n)) break;
      return str(n);
    case 0xc5:
    case 0xda:
      if (!r.ReadUint(2, n)) break;
      return str(n);
    case 0xc6:
    case 0xdb:
      if (!r.ReadUint(4, n)) break;
      return str(n);
    case 0xc7:
      if (!r.ReadUint(1, n)) break;
      return ext(n);
    case 0xc8:
      if (!r.ReadUint(2, n)) break;
      return ext(n);
    case 0xc9:
      if (!r.ReadUint(4, n)) break;
      return ext(n);
    case 0xd4: return ext(1);
    case 0xd5: return ext(2);
    case 0xd6: return ext(4);
    case 0xd7: return ext(8);
    case 0xd8: return ext(16);
    case 0xca: {
      if (!r.ReadUint(4, n)) break;
      // Narrowed to 32 bits before the copy, so that the four bytes copied are the value's bits on
      // a host of either byte order.
      uint32_t bits = static_cast<uint32_t>(n);
      float f;
      std::memcpy(&f, &bits, 4);
      it.kind = Item::Float;
      it.f = f;
      return {};
    }
    case 0xcb: {
      if (!r.ReadUint(8, n)) break;
      double d;
      std::memcpy(&d, &n, 8);
      it.kind = Item::Float;
      it.f = d;
      return {};
    }
    case 0xcc:
      if (!r.ReadUint(1, n)) break;
      it.kind = Item::Int;
      it.i = static_cast<int64_t>(n);
      return {};
    case 0xcd:
      if (!r.ReadUint(2, n)) break;
      it.kind = Item::Int;
      it.i = static_cast<int64_t>(n);
      return {};
    case 0xce:
      if (!r.ReadUint(4, n)) break;
      it.kind = Item::Int;
      it.i = static_cast<int64_t>(n);
      return {};
    case 0xcf:
      if (!r.ReadUint(8, n)) break;
      // From 9223372036854775808 up the number no longer fits i, so it stays unsigned and keeps
      // its exact value.
      if (n > static_cast<uint64_t>(INT64_MAX)) {
        it.kind = Item::Uint;
        it.u = n;
      } else {
        it.kind = Item::Int;
        it.i = static_cast<int64_t>(n);
      }
      return {};
    case 0xd0:
      if (!r.ReadUint(1, n)) break;
      it.kind = Item::Int;
      // NOLINTNEXTLINE(bugprone-signed-char-misuse): int 8 is signed, sign-extended on purpose
      it.i = static_cast<int8_t>(n);
      return {};
    case 0xd1:
      if (!r.ReadUint(2, n)) break;
      it.kind = Item::Int;
      // The cast to the wire width brings back the sign that ReadUint drops: ff fe reads as 65534
      // and becomes -2.
      it.i = static_cast<int16_t>(n);
      return {};
    case 0xd2:
      if (!r.ReadUint(4, n)) break;
      it.kind = Item::Int;
      it.i = static_cast<int32_t>(n);
      return {};
    case 0xd3:
      if (!r.ReadUint(8, n)) break;
      it.kind = Item::Int;
      it.i = static_cast<int64_t>(n);
      return {};
    case 0xdc:
      if (!r.ReadUint(2, n)) break;
      it.kind = Item::Array;
      it.length = n;
      return {};
    case 0xdd:
      if (!r.ReadUint(4, n)) break;
      it.kind = Item::Array;
      it.length = n;
      return {};
    case 0xde:
      if (!r.ReadUint(2, n)) break;
      it.kind = Item::Map;
      it.length = n;
      return {};
    case 0xdf:
      if (!r.ReadUint(4, n)) break;
      it.kind = Item::Map;
      it.length = n;
      return {};
    default: return Fail("unsupported type byte " + std::to_string(c));
  }
  // Each break above lands here: the type byte was known, but its length or number was cut short.
  return Fail("unexpected end of data");
}

std::string KindName(const Type& t) {
  switch (t.kind()) {
    case TypeKind::String: return "string";
    case TypeKind::Number: return "number";
    case TypeKind::Bool: return "bool";
    case TypeKind::List: return "list";
    case TypeKind::Set: return "set";
    case TypeKind::Map: return "map";
    case TypeKind::Object: return "object";
  }
  return "value";
}

Result<Value> DecodeValue(Reader& r, const Type& type, int depth);

// Expects an item that is neither nil nor an extension, with its header already consumed; the
// offset in a mismatch message therefore lies after that header, not at it.
Result<Value> DecodeKnown(Reader& r, const Item& it, const Type& type, int depth) {
  auto mismatch = [&]() { return Fail("expected " + KindName(type) + " at offset " + std::to_string(r.pos())); };
  switch (type.kind()) {
    case TypeKind::String:
      if (it.kind != Item::Str) return mismatch();
      // Mended on the way in: a value holds only text that can go out again
      // as it is (keys alike, so two that mend the same are one key here,
      // not a duplicate on the wire).
      return Value::String(json::ToValidUTF8(it.s));
    case TypeKind::Bool:
      if (it.kind != Item::Bool) return mismatch();
      return Value::Bool(it.b);
    case TypeKind::Number:
      switch (it.kind) {
        case Item::Int: return Value::Int(it.i);
        // Goes through decimal text, as the value is too large for the int64_t path.
        case Item::Uint: return Value::Num(Number::Decimal(std::to_string(it.u)));
        case Item::Float: return Value::Float(it.f);
        // A number may also come as text, the form EncodeTo uses for one that is neither int nor
        // float. The text is checked before a Number is built from it.
        case Item::Str: {
          if (!json::IsNumberText(it.s)) return Fail("invalid number " + json::ToValidUTF8(it.s));
          return Value::Num(Number::Decimal(std::string(it.s)));
        }
        default: return mismatch();
      }
    case TypeKind::List:
    case TypeKind::Set: {
      if (it.kind != Item::Array) return mismatch();
      Value::Elements els;
      // The length is only a claim of the input and may be close to 2^32, so at most 65536 slots
      // are reserved up front. Longer lists grow as their elements really arrive.
      els.reserve(static_cast<size_t>(std::min<uint64_t>(it.length, 1u << 16)));
      for (uint64_t i = 0; i < it.length; ++i) {
        auto v = DecodeValue(r, type.element(), depth + 1);
        if (!v) return v.error();
        els.push_back(std::move(v).value());
      }
      // Sets and lists become the same kind of value, in wire order; repeated set elements are not
      // removed.
      return Value::List(std::move(els));
    }
    case TypeKind::Map:
    case TypeKind::Object: {
      if (it.kind != Item::Map) return mismatch();
      const bool object = type.kind() == TypeKind::Object;
      // The CLIs write an object's attributes in name order, the order the
      // type keeps them in: each key is then the next attribute, found and
      // checked by one comparison, and goes in at the end of the members.
      // Any other order takes the general path for that key.
      static const Type::Attributes kNoAttributes;
      const Type::Attributes& attrs = object ? type.attributes() : kNoAttributes;
      // next is the first attribute not yet matched in order. With attributes a, b, c and keys a,
      // c, b: a is appended; c is not b, so inOrder turns false and next stays at b; b then
      // matches, but is inserted the general way because c may already sort after it.
      size_t next = 0;
      bool inOrder = true;
      Value::Members members;
      // Bounded by the input: each member takes at least two bytes of it.
      members.Reserve(static_cast<size_t>(std::min<uint64_t>(it.length, r.Remaining() / 2)));
      for (uint64_t i = 0; i < it.length; ++i) {
        Item key;
        if (auto s = ReadItem(r, key); !s) return s.error();
        if (key.kind != Item::Str) return Fail("map key is not a string");
        std::string name;
        const Type* et = nullptr;
        // While every key so far came in order, the next sorts after them.
        bool last = false;
        if (object && next < attrs.size() && attrs[next].first == key.s) {
          // Equal to an attribute's name, so already valid UTF-8.
          last = inOrder;
          name = attrs[next].first;
          et = &attrs[next++].second;
        } else {
          inOrder = false;
          name = json::ToValidUTF8(key.s);
          // A plain map has one element type for all keys. For an object the lookup gives null
          // when the type has no such attribute, which fails below.
          et = object ? type.attribute(name) : &type.element();
        }
        if (et == nullptr) return Fail("unsupported attribute " + name);
        auto v = DecodeValue(r, *et, depth + 1);
        if (!v) return v.error();
        if (last) {
          members.AppendLast(std::move(name), std::move(v).value());
        } else {
          // A repeated object key comes here too, since next has already moved past its attribute.
          members.InsertOrAssign(std::move(name), std::move(v).value());
        }
      }
      // Every attribute met in order is every attribute present.
      if (object && !(inOrder && next == attrs.size())) {
        // Unknown names have failed by now, so checking that each attribute is present is enough
        // to prove an exact match.
        for (const auto& [name, t] : attrs) {
          if (members.find(name) == members.end()) return Fail("missing attribute " + name);
        }
      }
      return Value::Object(std::move(members));
    }
  }
  return mismatch();
}

// The outermost value has depth 0, so 64 further levels are accepted and the next one fails, which
// bounds the recursion. Nil and extensions are settled before the type is looked at, so null and
// unknown are accepted for any type.
Result<Value> DecodeValue(Reader& r, const Type& type, int depth) {
  if (depth > 64) return Fail("value nested too deeply");
  Item it{};
  if (auto s = ReadItem(r, it); !s) return s.error();
  if (it.kind == Item::Nil) return Value::Null();
  if (it.kind == Item::Ext) return Value::Unknown();
  return DecodeKnown(r, it, type, depth);
}

// ---------------------------------------------------------------- encoding

void PutBE(std::string& out, uint64_t v, int bytes) {
  // Highest byte first: 0x1234 in two bytes gives 12 34. Bits above the requested width are cut
  // off, so callers choose a width that holds the value.
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Picks the shortest format that holds the number: 5 is the single byte 05, 300 becomes cd 01 2c
// and -5 becomes fb. Non-negative numbers use the unsigned formats, which ReadItem turns back into
// Int.
void EncodeInt(std::string& out, int64_t v) {
  if (v >= 0) {
    if (v <= 0x7f) out += static_cast<char>(v);
    else if (v <= 0xff) {
      out += '\xcc';
      PutBE(out, v, 1);
    } else if (v <= 0xffff) {
      out += '\xcd';
      PutBE(out, v, 2);
    } else if (v <= 0xffffffffLL) {
      out += '\xce';
      PutBE(out, v, 4);
    } else {
      out += '\xcf';
      PutBE(out, static_cast<uint64_t>(v), 8);
    }
  } else {
    if (v >= -32) out += static_cast<char>(static_cast<int8_t>(v));
    else if (v >= -128) {
      out += '\xd0';
      PutBE(out, static_cast<uint8_t>(v), 1);
    } else if (v >= -32768) {
      out += '\xd1';
      PutBE(out, static_cast<uint16_t>(v), 2);
    } else if (v >= INT32_MIN) {
      out += '\xd2';
      PutBE(out, static_cast<uint32_t>(v), 4);
    } else {
      out += '\xd3';
      PutBE(out, static_cast<uint64_t>(v), 8);
    }
  }
}

void EncodeStr(std::string& out, std::string_view s) {
  // The CLI rejects a whole message over one string that is not UTF-8; text
  // of outside origin that slipped through unmended is mended here.
  std::string mended;
  if (!json::IsValidUTF8(s)) {
    mended = json::ToValidUTF8(s);
    // s now points into mended, which is declared outside this block so that it lives until the
    // append below.
    s = mended;
  }
  // Measured after mending, which can change the length; the header must count the bytes really
  // written.
  size_t n = s.size();
  if (n <= 31) out += static_cast<char>(0xa0 | n);
  else if (n <= 0xff) {
    out += '\xd9';
    PutBE(out, n, 1);
  } else if (n <= 0xffff) {
    out += '\xda';
    PutBE(out, n, 2);
  } else {
    out += '\xdb';
    PutBE(out, n, 4);
  }
  out.append(s);
}

// Writes the header of an array or map; the caller passes that family's three markers. Up to 15
// entries fit in the low bits of fix: three elements with 0x90 give 93. The entries themselves
// must follow.
void EncodeHeader(std::string& out, size_t n, uint8_t fix, uint8_t b16, uint8_t b32) {
  if (n <= 15) out += static_cast<char>(fix | n);
  else if (n <= 0xffff) {
    out += static_cast<char>(b16);
    PutBE(out, n, 2);
  } else {
    out += static_cast<char>(b32);
    PutBE(out, n, 4);
  }
}

}  // namespace

Result<Value> Decode(std::string_view bytes, const Type& type) {
  Reader r(bytes);
  auto v = DecodeValue(r, type, 0);
  if (!v) return v.error();
  // The input must be exactly one value; leftover bytes mean the data and the type do not belong
  // together.
  if (!r.AtEnd()) return Fail("trailing data after value");
  return v;
}

void EncodeTo(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: out += '\xc0'; return;
    // An extension of type 0 with one zero byte of data. The explicit length is needed because the
    // literal contains zero bytes, at which a plain C string would end.
    case Value::Kind::Unknown: out.append("\xd4\x00\x00", 3); return;
    case Value::Kind::Bool: out += v.asBool() ? '\xc3' : '\xc2'; return;
    case Value::Kind::Number: {
      const Number& n = v.asNumber();
      if (n.isInt()) {
        EncodeInt(out, n.asInt());
      } else if (n.isFloat()) {
        double d = n.asDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out += '\xcb';
        PutBE(out, bits, 8);
      } else {
        // Numbers that are neither int nor float travel as decimal text, so no digits are lost to
        // a double.
        EncodeStr(out, n.decimal());
      }
      return;
    }
    case Value::Kind::String: EncodeStr(out, v.asString()); return;
    case Value::Kind::Collection:
      EncodeHeader(out, v.elements().size(), 0x90, 0xdc, 0xdd);
      for (const auto& e : v.elements()) EncodeTo(out, e);
      return;
    case Value::Kind::Mapping:
      EncodeHeader(out, v.members().size(), 0x80, 0xde, 0xdf);
      for (const auto& [k, e] : v.members()) {
        // Key, then value, the order in which DecodeKnown reads each entry.
        EncodeStr(out, k);
        EncodeTo(out, e);
      }
      return;
  }
}

std::string Encode(const Value& v) {
  std::string out;
  EncodeTo(out, v);
  return out;
}

}  // namespace mq::tf::msgpack
