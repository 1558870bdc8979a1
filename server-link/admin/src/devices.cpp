// Devices, device types and capabilities, the restart rule and the device mode.
#include <algorithm>

#include "brivon/admin/admin.h"
#include "wire.h"

namespace brivon::admin {

using namespace link;

// Asks for ordinals 0, 1, 2 and so on until the server ends the listing, and keeps the server's
// order. A failure on the way returns the error and not a partial list.
Outcome<std::vector<DeviceEntry>> list_devices(Link& link) {
  std::vector<DeviceEntry> out;
  for (u32 n = 0; n < wire::kMaxListing; ++n) {
    auto r = wire::sys_record(SYS_ENUM_DEVICES);
    put(r, EnumDevicesRec::ordinal, n);
    if (auto end = wire::listing_end(link, link.sys_request(r, SYS_ENUM_DEVICES), SYS_ENUM_DEVICES)) {
      if (!*end) return end->error();
      break;
    }
    out.push_back({get(r, EnumDevicesRec::number), get(r, EnumDevicesRec::flags), get(r, EnumDevicesRec::line_count),
                   wire::text(r, EnumDevicesRec::name), wire::text(r, EnumDevicesRec::type),
                   wire::text(r, EnumDevicesRec::csi)});
  }
  return out;
}

// Works like list_devices, with a kind value that every request must carry as well. The order is
// the server's; offered_device_types does the sorting.
Outcome<std::vector<DeviceType>> list_device_types(Link& link) {
  std::vector<DeviceType> out;
  for (u32 n = 0; n < wire::kMaxListing; ++n) {
    auto r = wire::sys_record(SYS_ENUM_DEVICE_TYPES);
    put(r, EnumDeviceTypesRec::ordinal, n);
    put(r, EnumDeviceTypesRec::kind, kEnumDeviceTypesKind);
    if (auto end = wire::listing_end(link, link.sys_request(r, SYS_ENUM_DEVICE_TYPES), SYS_ENUM_DEVICE_TYPES)) {
      if (!*end) return end->error();
      break;
    }
    out.push_back({wire::text(r, EnumDeviceTypesRec::display_name), wire::text(r, EnumDeviceTypesRec::type)});
  }
  return out;
}

namespace {
// Reads a list of single bytes that ends at the first zero or after kByteChoices entries: 5, 7, 0
// gives {5, 7}. The count is tested first, so a full list without a zero is not read past its end.
// Zero cannot be a choice.
std::vector<u32> byte_choices(std::span<const u8> r, size_t at) {
  std::vector<u32> v;
  for (size_t i = 0; i < CapabilitiesRec::kByteChoices && r[at + i] != 0; ++i) v.push_back(r[at + i]);
  return v;
}
// The same rule for 16-bit little-endian entries, so entry i starts at at + 2 * i.
std::vector<u32> word_choices(std::span<const u8> r, size_t at) {
  std::vector<u32> v;
  for (size_t i = 0; i < CapabilitiesRec::kWordChoices; ++i) {
    const u16 w = get_u16le(r, at + 2 * i);
    if (w == 0) break;
    v.push_back(w);
  }
  return v;
}
}  // namespace

// Reads what a device type supports. The result drives new_device's starting values, the family
// filter and the address list. A type name that does not fit its field is refused before a request
// is made.
Outcome<Capabilities> read_capabilities(Link& link, std::string_view type) {
  if (!wire::fits(CapabilitiesRec::type, type)) return wire::invalid("the device type name is too long");
  auto r = wire::sys_record(SYS_GET_CAPABILITIES);
  wire::put(r, CapabilitiesRec::type, type);
  if (auto o = wire::sys(link, r, SYS_GET_CAPABILITIES); !o) return o.error();
  Capabilities c;
  c.flags = get(r, CapabilitiesRec::flags);
  c.address_flags = get(r, CapabilitiesRec::address_flags);
  c.modem_speeds = get(r, CapabilitiesRec::modem_speeds);
  c.lines = get(r, CapabilitiesRec::lines);
  c.base_address = get(r, CapabilitiesRec::base_address);
  c.display_name = wire::text(r, CapabilitiesRec::display_name);
  c.type = wire::text(r, CapabilitiesRec::type);
  c.family = wire::text(r, CapabilitiesRec::family);
  c.irqs = byte_choices(r, CapabilitiesRec::kIrqs);
  c.dmas = byte_choices(r, CapabilitiesRec::kDmas);
  c.addresses = word_choices(r, CapabilitiesRec::kAddresses);
  c.paragraphs = word_choices(r, CapabilitiesRec::kParagraphs);
  return c;
}

// Gives the family of the first device whose type can be read. Without devices, or when no type
// can be read, the result is empty, which offered_device_types takes as no filter.
std::optional<std::string> installed_family(Link& link, const std::vector<DeviceEntry>& devices) {
  for (const DeviceEntry& d : devices)
    if (auto c = read_capabilities(link, d.type)) return c->family;
  return std::nullopt;
}

// With a family given, each type costs one capabilities read and stays only when its family
// matches, ignoring case. Without one, all listed types are offered and no capabilities are read.
Outcome<std::vector<DeviceType>> offered_device_types(Link& link, const std::optional<std::string>& family) {
  auto types = list_device_types(link);
  if (!types) return types.error();
  std::vector<DeviceType> out;
  for (DeviceType& t : *types) {
    if (family) {
      auto c = read_capabilities(link, t.type);
      if (!c) {
        // A type whose capabilities cannot be read is left out, but a pipe failure ends the whole
        // listing.
        if (is_pipe_failure(c.error().status)) return c.error();
        continue;
      }
      if (!equals_ignore_case(c->family, *family)) continue;
    }
    out.push_back(std::move(t));
  }
  std::stable_sort(out.begin(), out.end(), [](const DeviceType& a, const DeviceType& b) {
    return to_lower_ascii(a.display_name) < to_lower_ascii(b.display_name);
  });
  return out;
}

namespace {

// Decodes the named fields, then keeps the raw bytes in record for device_bytes to build on. The
// move has to stay last because the lines above read from r.
Device device_from(std::vector<u8> r) {
  Device d;
  d.number = get(r, DeviceRec::number);
  d.line_count = get(r, DeviceRec::line_count);
  d.flags = get(r, DeviceRec::flags);
  d.io_address = get(r, DeviceRec::io_address);
  d.irq = get(r, DeviceRec::irq);
  d.dma = get(r, DeviceRec::dma);
  d.answer_rings = get(r, DeviceRec::answer_rings);
  d.dial_tone_wait = get(r, DeviceRec::dial_tone_wait);
  d.carrier_wait = get(r, DeviceRec::carrier_wait);
  d.comma_delay = get(r, DeviceRec::comma_delay);
  d.dtmf_duration = get(r, DeviceRec::dtmf_duration);
  d.flow_control = get(r, DeviceRec::flow_control);
  d.host_speed = get(r, DeviceRec::host_speed);
  d.modem_speeds = get(r, DeviceRec::modem_speeds);
  d.speaker_mode = get(r, DeviceRec::speaker_mode);
  d.volume = get(r, DeviceRec::volume);
  d.did_mode = get(r, DeviceRec::did_mode);
  d.routing_digits = get(r, DeviceRec::routing_digits);
  d.routing_user = get(r, DeviceRec::routing_user);
  d.line_routing = get(r, DeviceRec::line_routing);
  d.name = wire::text(r, DeviceRec::name);
  d.type = wire::text(r, DeviceRec::type);
  d.family = wire::text(r, DeviceRec::family);
  d.csi = wire::text(r, DeviceRec::csi);
  d.record = std::move(r);
  return d;
}

// The reverse of device_from: the fields are laid over the kept record, so bytes without a field
// go back unchanged. A field added to Device needs a line in both functions, or the old value in
// the record is sent in place of the edit.
std::vector<u8> device_bytes(const Device& d) {
  std::vector<u8> r = d.record;
  put(r, DeviceRec::number, d.number);
  put(r, DeviceRec::line_count, d.line_count);
  put(r, DeviceRec::flags, d.flags);
  put(r, DeviceRec::io_address, d.io_address);
  put(r, DeviceRec::irq, d.irq);
  put(r, DeviceRec::dma, d.dma);
  put(r, DeviceRec::answer_rings, d.answer_rings);
  put(r, DeviceRec::dial_tone_wait, d.dial_tone_wait);
  put(r, DeviceRec::carrier_wait, d.carrier_wait);
  put(r, DeviceRec::comma_delay, d.comma_delay);
  put(r, DeviceRec::dtmf_duration, d.dtmf_duration);
  put(r, DeviceRec::flow_control, d.flow_control);
  put(r, DeviceRec::host_speed, d.host_speed);
  put(r, DeviceRec::modem_speeds, d.modem_speeds);
  put(r, DeviceRec::speaker_mode, d.speaker_mode);
  put(r, DeviceRec::volume, d.volume);
  put(r, DeviceRec::did_mode, d.did_mode);
  put(r, DeviceRec::routing_digits, d.routing_digits);
  put(r, DeviceRec::routing_user, d.routing_user);
  put(r, DeviceRec::line_routing, d.line_routing);
  wire::put(r, DeviceRec::name, d.name);
  wire::put(r, DeviceRec::type, d.type);
  wire::put(r, DeviceRec::family, d.family);
  // The CSI is cut to kMaxCsi here, whatever length the caller's text has.
  wire::put(r, DeviceRec::csi, utf8_prefix(d.csi, kMaxCsi));
  return r;
}

// Tells whether the device carries a full record to build on. create_device uses it too, so a
// record made for SYS_CREATE_DEVICE must have the same size as one for SYS_PUT_DEVICE.
bool device_bytes_ok(const Device& d) { return d.record.size() == sys_size(SYS_PUT_DEVICE); }

}  // namespace

Outcome<Device> read_device(Link& link, u32 number) {
  auto r = wire::sys_record(SYS_GET_DEVICE);
  put(r, DeviceRec::number, number);
  if (auto o = wire::sys(link, r, SYS_GET_DEVICE); !o) return o.error();
  return device_from(std::move(r));
}

// Sends the record and nothing more: it neither marks a restart nor sets the device mode.
// save_device and set_device_online add those steps.
LinkStatus write_device(Link& link, const Device& device) {
  if (!device_bytes_ok(device)) return wire::not_read("the device record");
  auto r = device_bytes(device);
  return wire::sys(link, r, SYS_PUT_DEVICE);
}

// Builds a device from a blank create record, fixed starting values and the first choice of each
// list the type supports. An empty list gives 0. Nothing is sent until create_device is called.
Device new_device(const Capabilities& caps) {
  Device d = device_from(wire::sys_record(SYS_CREATE_DEVICE));
  d.line_count = caps.lines;
  d.irq = caps.irqs.empty() ? 0 : caps.irqs.front();
  d.dma = caps.dmas.empty() ? 0 : caps.dmas.front();
  d.answer_rings = 2;
  d.dial_tone_wait = 2;
  d.comma_delay = 2;
  d.carrier_wait = 60;
  d.dtmf_duration = 50;
  d.flags = kNewDeviceFlags;
  d.flow_control = 1;
  d.modem_speeds = caps.modem_speeds;
  d.host_speed = 19200;
  d.speaker_mode = 1;
  d.volume = 0;
  d.routing_digits = 4;
  d.did_mode = caps.has(kCapDid) ? 1 : 0;
  d.name = caps.display_name;
  d.type = caps.type;
  d.family = caps.family;
  // A paragraph is 16 bytes, so paragraph 0xD000 gives address 0xD0000. The lists hold offsets
  // when the type's addresses are relative, which is why the base is added after either branch.
  if (caps.has(kCapParagraphList))
    d.io_address = caps.paragraphs.empty() ? 0 : caps.paragraphs.front() * 16;
  else
    d.io_address = caps.addresses.empty() ? 0 : caps.addresses.front();
  if (caps.address_flags & kAddressRelative) d.io_address += caps.base_address;
  return d;
}

LinkStatus create_device(Link& link, const Device& device) {
  if (!device_bytes_ok(device)) return wire::invalid("the device record is not complete");
  auto r = device_bytes(device);
  // Overrides whatever number the caller's copy holds, so a device copied from an existing one is
  // not sent under that device's number.
  put(r, DeviceRec::number, 0);
  // A refused create returns before the changed mark is set. Once the device exists, a failure to
  // set the mark is ignored and the create still counts as done.
  if (auto o = wire::sys(link, r, SYS_CREATE_DEVICE); !o) return o;
  (void)set_device_state(link, kDeviceStateChanged);
  return {};
}

LinkStatus delete_device(Link& link, u32 number) {
  auto r = wire::sys_record(SYS_DELETE_DEVICE);
  put(r, DeleteRec::key, number);
  // The same order as in create_device: the mark follows a successful delete, and its own result
  // is not reported.
  if (auto o = wire::sys(link, r, SYS_DELETE_DEVICE); !o) return o;
  (void)set_device_state(link, kDeviceStateChanged);
  return {};
}

// Returns a copy whose range-limited fields are pulled into range by spin_value. An adjusted field
// then differs from the stored device, and needs_restart compares each of these fields, so saving
// the copy against the stored one marks a restart.
Device shown_device(const Device& stored) {
  Device d = stored;
  d.answer_rings = spin_value(d.answer_rings, kAnswerRings.lo, kAnswerRings.hi);
  d.dtmf_duration = spin_value(d.dtmf_duration, kDtmfDuration.lo, kDtmfDuration.hi);
  d.dial_tone_wait = spin_value(d.dial_tone_wait, kDialToneWait.lo, kDialToneWait.hi);
  d.carrier_wait = spin_value(d.carrier_wait, kCarrierWait.lo, kCarrierWait.hi);
  d.comma_delay = spin_value(d.comma_delay, kCommaDelay.lo, kCommaDelay.hi);
  d.routing_digits = spin_value(d.routing_digits, kRoutingDigits.lo, kRoutingDigits.hi);
  return d;
}

// One entry per set bit, lowest bit first: bits 0 and 2 give two choices. modem_speed_choice and
// modem_speed_bits both rely on this order for their index.
std::vector<u32> modem_speed_choices(u32 supported) {
  std::vector<u32> v;
  for (unsigned n = 0; n < 32; ++n)
    if (supported & (1u << n)) v.push_back(modem_speed_of_bit(n));
  return v;
}

// Picks the highest speed that is set for the device and also supported by the type. The result is
// empty when no listed speed equals it.
std::optional<size_t> modem_speed_choice(u32 supported, u32 device_bits) {
  const u32 highest = highest_modem_speed(device_bits & supported);
  const std::vector<u32> v = modem_speed_choices(supported);
  return value_choice(v, highest);
}

// Goes the other way, from the chosen row to the bits to store: the supported speeds up to that
// row's speed. A row past the end gives 0.
u32 modem_speed_bits(u32 supported, size_t choice) {
  const std::vector<u32> v = modem_speed_choices(supported);
  return choice < v.size() ? modem_speeds_up_to(supported, v[choice]) : 0;
}

// A speed that is not in the table falls back to the one new_device starts with.
size_t host_speed_choice(u32 stored) {
  for (size_t i = 0; i < std::size(kHostSpeeds); ++i)
    if (kHostSpeeds[i] == stored) return i;
  return 6;  // 19200
}

// Returns the first match when a value is listed twice, and an empty result when it is not listed.
std::optional<size_t> value_choice(const std::vector<u32>& choices, u32 stored) {
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == stored) return i;
  return std::nullopt;
}

namespace {
// Upper-case digits without leading zeros: 0x2F8 puts down 8, then F, then 2 in front, giving
// "2F8". The loop runs at least once, so 0 gives "0" and not an empty text.
std::string hex(u32 v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return s;
}
}  // namespace

// Fills two parallel lists, the text shown and the address stored for it, so one index serves
// both. The first case that fits decides. When none fits, the lists stay empty and the choice is
// not enabled.
AddressChoices address_choices(const Capabilities& caps, const Device& d) {
  AddressChoices c;
  auto add = [&](std::string text, u32 address) {
    c.texts.push_back(std::move(text));
    c.addresses.push_back(address);
  };
  const u32 base = (caps.address_flags & kAddressRelative) ? caps.base_address : 0;
  if (d.further_line_of_board() && (caps.address_flags & kAddressFixedFurtherLines)) {
    // A further line whose address is fixed gets its present address as the one entry, and the
    // choice is not enabled.
    add(hex(d.io_address), d.io_address);
  } else if (caps.has(kCapAddressList)) {
    // Relative addresses are shown without the base; the base is added back to the value.
    for (u32 a : caps.addresses) add(hex(a), a + base);
    c.enabled = true;
  } else if (caps.has(kCapParagraphList)) {
    // The added "0" is the text form of the multiplication by 16: paragraph 0xD000 is shown as
    // "D0000" and stored as 0xD0000 plus the base.
    for (u32 p : caps.paragraphs) add(hex(p) + "0", p * 16 + base);
    c.enabled = true;
  }
  // The comparison uses full addresses with the base included, as io_address holds them. An
  // address outside the list leaves nothing selected.
  c.selected = value_choice(c.addresses, d.io_address);
  return c;
}

std::optional<size_t> attachment_format_choice(u32 stored) {
  return value_choice(std::vector<u32>(std::begin(kImageFormatCodes), std::end(kImageFormatCodes)), stored);
}

// The reverse of attachment_format_choice. A choice past the end gives the first code.
u32 attachment_format_stored(size_t choice) {
  return kImageFormatCodes[choice < std::size(kImageFormatCodes) ? choice : 0];
}

// Compares the settings that take effect after a restart. The shift leaves out the three lowest
// flag bits: 0x09 and 0x0F both become 1 and count as equal. Name, routing user and line routing
// are not compared, so a change to them alone does not ask for a restart.
bool needs_restart(const Device& a, const Device& b) {
  return a.io_address != b.io_address || a.irq != b.irq || a.dma != b.dma || a.answer_rings != b.answer_rings ||
         (a.flags >> 3) != (b.flags >> 3) || a.dial_tone_wait != b.dial_tone_wait ||
         a.carrier_wait != b.carrier_wait || a.comma_delay != b.comma_delay || a.dtmf_duration != b.dtmf_duration ||
         a.host_speed != b.host_speed || a.modem_speeds != b.modem_speeds || a.flow_control != b.flow_control ||
         a.speaker_mode != b.speaker_mode || a.volume != b.volume || a.did_mode != b.did_mode ||
         a.routing_digits != b.routing_digits || a.csi != b.csi;
}

// Sends the mode to the fax service and leaves the stored device record alone, so a lasting change
// also needs write_device. The number goes out plus one, as in read_device_status.
LinkStatus set_device_mode(Link& link, u32 number, u32 flags) {
  auto r = wire::fb_record(FB_SET_DEVICE_MODE);
  put(r, DeviceModeRec::device, u16(number + 1));
  put(r, DeviceModeRec::mode, device_mode_bits(flags));
  return link.outcome(link.fax_request(r, FB_SET_DEVICE_MODE), "FB_SET_DEVICE_MODE");
}

// Writes the record and then picks one follow-up: mark a restart, set the mode at once, or
// nothing. The returned DeviceSave says which it was. before must be the device as it was read,
// because both decisions come from comparing it with after.
Outcome<DeviceSave> save_device(Link& link, const Device& before, const Device& after) {
  if (!before.loaded() || !device_bytes_ok(after)) return wire::not_read("the device record");
  // The server's state is asked for only when the comparison finds no reason to restart. If a
  // restart is already marked, this save joins it and no mode request is sent.
  const bool restart = needs_restart(before, after) || device_state(link) == kDeviceStateChanged;
  if (auto o = write_device(link, after); !o) return o.error();
  constexpr u32 kModeFlags = kDeviceOnline | kDeviceTransmit | kDeviceReceive;
  if (restart) {
    if (auto o = set_device_state(link, kDeviceStateChanged); !o && is_pipe_failure(o.error().status)) return o.error();
    return DeviceSave::RestartMarked;
  }
  // Reached only without a restart, so a change to on-line, transmit or receive is applied at once
  // through set_device_mode.
  if ((before.flags & kModeFlags) != (after.flags & kModeFlags)) {
    if (auto o = set_device_mode(link, after.number, after.flags); !o) {
      if (is_pipe_failure(o.error().status)) return o.error();
      // The record is already written at this point, so a refused mode is reported as a kind of
      // save and not as an error. A pipe failure is still an error.
      return DeviceSave::ModeFailed;
    }
    return DeviceSave::ModeSet;
  }
  return DeviceSave::Saved;
}

// Reads the device first so that the on-line flag alone changes and the rest is written back as
// stored. It does not go through save_device, so no restart is considered.
LinkStatus set_device_online(Link& link, u32 number, bool online) {
  auto d = read_device(link, number);
  if (!d) return d.error();
  Device after = *d;
  after.flags = online ? (after.flags | kDeviceOnline) : (after.flags & ~u32(kDeviceOnline));
  // The stored flag is written before the mode is set. If the write fails, the mode is left alone;
  // if the mode request fails, its error is returned and the record already holds the new flag.
  if (auto o = write_device(link, after); !o) return o;
  return set_device_mode(link, number, after.flags);
}

}  // namespace brivon::admin
