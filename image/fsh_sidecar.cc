/*
 * Builds, writes and reads the JSON sidecar of an FSH file. DescribeFsh walks the parsed directory
 * and keeps only the image entries. For each one it takes the format, size and position fields
 * from the entry's first block when that header reads, lists the later blocks by code and length,
 * and pairs it with the hash text that FshTexture finds at the same directory index.
 * WriteFshSidecar and ReadFshSidecar turn a sidecar into a document and back. ImageJson and
 * ImageFromJson are their per-image halves, so the keys one writes must be the keys the other
 * reads.
 */
#include "image/fsh_sidecar.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/stream.h"
#include "image/fsh_images.h"
#include "image/fsh_pixels.h"
#include "image/texture_hash.h"

namespace vestrak {
namespace {

using Json = nlohmann::ordered_json;

// ReadFshSidecar checks these two first and refuses a document whose kind or version differs.
constexpr const char* kKind = "vestrak texture sidecar";
constexpr int kVersion = 1;

// The hash text of each directory element, found the way a replacement finds it.
std::vector<std::string> HashTexts(const std::vector<uint8_t>& data, size_t count) {
  MemoryStream stream(data);
  FshTexture texture;
  // ReadHashes raises for data that is not FSH or for damaged compressed data.
  try {
    texture.ReadHashes(stream);
  } catch (const Error&) {
    return std::vector<std::string>(count);  // no FSH for the hash reader: no hash texts
  }
  std::vector<std::string> texts = texture.hash_texts();
  // DescribeFsh indexes this by directory position for every entry, so it needs exactly count
  // elements. The hash reader may hold fewer, because it skips directory elements past the end of
  // the data, and the missing ones become "".
  texts.resize(count);
  return texts;
}

Json ImageJson(const FshSidecarImage& image) {
  Json attached = Json::array();
  for (const FshAttachedBlock& block : image.attached)
    attached.push_back({{"code", block.code}, {"bytes", block.bytes}});
  Json json = {{"entry", image.entry},
               {"name", image.name},
               {"png", image.png.empty() ? Json(nullptr) : Json(image.png)},
               {"format", image.format},
               {"format_name", image.format_name},
               {"compressed", image.compressed},
               {"width", image.width},
               {"height", image.height},
               {"centre", {image.centre_x, image.centre_y}},
               {"position", {image.position_x, image.position_y}},
               {"mipmaps", image.mipmaps},
               {"attached", attached},
               {"hash_text", image.hash_text}};
  // The key is present only for a non-empty error; ImageFromJson treats its absence as "".
  if (!image.error.empty()) json["error"] = image.error;
  return json;
}

// Every key but "error" is required: at() throws for a missing key and get() throws for a wrong
// type, and ReadFshSidecar catches both.
FshSidecarImage ImageFromJson(const Json& json) {
  FshSidecarImage image;
  image.entry = json.at("entry").get<size_t>();
  image.name = json.at("name").get<std::string>();
  if (!json.at("png").is_null()) image.png = json.at("png").get<std::string>();
  image.format = json.at("format").get<uint8_t>();
  image.format_name = json.at("format_name").get<std::string>();
  image.compressed = json.at("compressed").get<bool>();
  image.width = json.at("width").get<uint32_t>();
  image.height = json.at("height").get<uint32_t>();
  image.centre_x = json.at("centre").at(0).get<uint16_t>();
  image.centre_y = json.at("centre").at(1).get<uint16_t>();
  image.position_x = json.at("position").at(0).get<uint16_t>();
  image.position_y = json.at("position").at(1).get<uint16_t>();
  image.mipmaps = json.at("mipmaps").get<unsigned>();
  for (const Json& block : json.at("attached"))
    image.attached.push_back({block.at("code").get<uint8_t>(), block.at("bytes").get<size_t>()});
  image.hash_text = json.at("hash_text").get<std::string>();
  if (json.contains("error")) image.error = json.at("error").get<std::string>();
  return image;
}

}  // namespace

// The backslash is escaped too, so a "\x" in the result always starts an escape; the bytes 'a',
// 0x01, '\' become "a\x01\x5C".
std::string EscapeFshName(const std::string& name) {
  std::string text;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      // "\xNN" takes 4 characters plus the terminator.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

FshSidecar DescribeFsh(const FshFile& file, const std::vector<uint8_t>& data) {
  FshSidecar sidecar;
  sidecar.directory_id = EscapeFshName(file.directory_id);
  sidecar.entries = file.entries.size();
  const std::vector<std::string> hash_texts = HashTexts(data, file.entries.size());
  for (size_t index = 0; index < file.entries.size(); ++index) {
    const FshEntry& entry = file.entries[index];
    // Palettes and other non-image entries are skipped but still counted in entries; image.entry
    // keeps the directory index, so indexes may have gaps.
    if (!IsFshImageEntry(entry)) continue;
    FshSidecarImage image;
    image.entry = index;
    image.name = EscapeFshName(entry.name);
    FshImageHeader header;
    // With no block or an unreadable header, the numeric fields stay 0, and format_name is still
    // looked up for format 0.
    if (!entry.blocks.empty() && ReadFshImageHeader(entry.blocks.front(), header)) {
      image.format = header.format();
      image.compressed = header.compressed();
      image.width = header.width;
      image.height = header.height;
      image.centre_x = header.centre_x;
      image.centre_y = header.centre_y;
      image.position_x = header.position_x;
      image.position_y = header.position_y;
      image.mipmaps = header.mipmaps();
    }
    image.format_name = FshFormatName(image.format);
    // Starts at 1 because the first block is the image itself, already described by its header.
    for (size_t b = 1; b < entry.blocks.size(); ++b)
      image.attached.push_back({entry.blocks[b].code(), entry.blocks[b].bytes.size()});
    image.hash_text = hash_texts[index];
    sidecar.images.push_back(std::move(image));
  }
  return sidecar;
}

std::string WriteFshSidecar(const FshSidecar& sidecar) {
  Json images = Json::array();
  for (const FshSidecarImage& image : sidecar.images) images.push_back(ImageJson(image));
  // ordered_json keeps insertion order, so the keys appear as listed here.
  const Json json = {{"kind", kKind},
                     {"version", kVersion},
                     {"archive", sidecar.archive},
                     {"entry", sidecar.entry},
                     {"directory_id", sidecar.directory_id},
                     {"entries", sidecar.entries},
                     {"images", images}};
  // Names from archives need not be UTF-8: bytes that are not become U+FFFD.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

FshSidecar ReadFshSidecar(const std::string& text, const std::string& label) {
  try {
    const Json json = Json::parse(text);
    // A missing kind compares as "", which fails the check.
    if (!json.is_object() || json.value("kind", "") != kKind)
      throw Error(std::string("no \"kind\": \"") + kKind + "\"");
    if (json.at("version").get<int>() != kVersion)
      throw Error("version " + json.at("version").dump() + " is not known");
    FshSidecar sidecar;
    sidecar.archive = json.at("archive").get<std::string>();
    sidecar.entry = json.at("entry").get<std::string>();
    sidecar.directory_id = json.at("directory_id").get<std::string>();
    sidecar.entries = json.at("entries").get<size_t>();
    for (const Json& image : json.at("images")) sidecar.images.push_back(ImageFromJson(image));
    return sidecar;
  } catch (const std::exception& e) {
    throw Error(label + ": not a texture sidecar (" + e.what() + ")");
  }
}

}  // namespace vestrak
