// Two textures: a base and a detail map on the second coordinate set, with a sampler block.
texture tex0;
texture tex1;
float4 tint = {1.0, 0.9, 0.8, 1.0};
float detailBias = -0.5f;
int cutoff = 0x40;

sampler detail = sampler_state
{
    Texture = <tex1>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Point;
    AddressU = Wrap;
    AddressV = Mirror;
    MipMapLodBias = <detailBias>;
};

technique Detail < string description = "base x detail x 2"; >
{
    pass Base
    {
        Texture[0] = <tex0>;
        Sampler[1] = <detail>;
        TexCoordIndex[1] = 1;
        ColorOp[0] = Modulate;
        ColorOp[1] = Modulate2x;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaTestEnable = true;
        AlphaFunc = GreaterEqual;
        AlphaRef = <cutoff>;
        MaterialDiffuse = <tint>;
        MaterialPower = 12.5;
        SpecularEnable = true;
        TextureFactor = 0xFF808080;
        Ambient = float4(0.12, 0.12, 0.12, 1);
    }
    pass Shine { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; ZFunc = Equal; ColorOp[1] = Disable; }
}
technique Fallback { pass { Texture[0] = <tex0>; } }
